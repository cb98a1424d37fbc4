// An independent check of standard maps meant for the stock Kingpin compiler, which reads a
// standard line's points, offsets and rotation with atoi and only its scales as decimals. It
// reads a conversion that way and measures, at every vertex of the original's faces, how far each
// texture landed from where the original puts it (the original read with strtod, as the
// projection check reads it), and says for each face beyond half a texel why.
//
// What a face beyond the bar may be explained by:
// - no exact form: the original's texture axes, slid along its normal onto the base plane of its
//   base row, are not at right angles (or one of them vanishes), so no rotation and scales give
//   them; decided from the original alone. So is a face whose written points pick another base
//   row (a tie that whole points on the same plane break the other way), when the axes have no
//   standard form in that row;
// - a moved plane: the whole points the compiler reads do not lie on the original's plane;
// - the rotation's fraction: the error that turning the exact rotation to the nearest whole
//   degree leaves at the face's farthest vertex from the pivot of the turn.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "projection_check.h"

// atoi: the integer prefix of a word ("16.7" is 16, "-0.5" is 0, "1e3" is 1, "x" is 0), held to
// the range of an int.
int integer_prefix(std::string_view word);

// atof: the longest prefix of a word that strtod reads, 0 when there is none ("0.5x" is 0.5).
double decimal_prefix(std::string_view word);

// Reads a standard face line as the stock compiler does: the nine coordinates, both offsets and
// the rotation with integer_prefix, the scales with decimal_prefix (a scale of 0 still counts as
// 1 in the projection). The face has kind face_standard when the line has the parentheses of
// three points and a name with five fields after it, whatever those words hold; a line in the
// Valve 220 layout, or a shorter one, gives face_unread.
map_face read_face_as_stock_compiler(std::string_view text);

// Which numbers of a standard line carry a fraction that the stock compiler drops: the words
// whose integer prefix is not their whole value as strtod reads it.
struct fractional_fields {
  int offsets;   // xoff or yoff
  int rotation;  // the rotation
  int points;    // one of the nine coordinates
};
fractional_fields fractions_of(std::string_view text);

constexpr double whole_number_tolerance = 0.51;  // half a texel of offset rounding, and 0.01
constexpr double exact_form_tolerance = 0.01;    // a shear that moves no vertex more is no shear
constexpr double plane_tolerance = 0.01;         // a point this near the original's plane is on it

// What a face is put down to: no_exact_form whatever its error when its original has no exact
// form, fits_well within whole_number_tolerance, else the first explanation that holds, in this
// order. A broken face (below) is unexplained whatever its error.
enum whole_number_verdict {
  fits_well,
  no_exact_form,
  plane_moved,
  rotation_fraction,
  unexplained,
};

// The point the fractional part of a rotation turns the texture about: the face's centre when
// its offsets are worked out there, the texture origin when the fields are rounded as they
// stand.
enum rotation_pivot {
  pivot_face_centre,
  pivot_texture_origin,
};

struct whole_number_face {
  std::size_t original_line;
  std::size_t converted_line;
  double error;    // the largest |ds|, |dt| over the vertices; infinite when the stock
                   // compiler gets no projection from the converted line
  int exact_form;  // the original's axes have a standard form (within exact_form_tolerance)
  int exact_form_in_written_row;  // and in the base row of the converted plane
  int moved;              // a whole point read from the converted line is off the original plane
  int broken;             // the converted line gives the compiler no plane facing the
                          // original's way (not a standard line, points on one line, or the
                          // plane turned round): never explained
  int row_moved;          // the converted plane picks another base row than the original's
  double rotation_share;  // texels the rotation's fraction can account for at the far vertex
  fractional_fields fractions;
  int verdict;
};

struct whole_number_summary {
  std::size_t compared = 0;  // faces with a valid projection and vertices in the original
  std::size_t within_hundredth = 0;
  std::size_t within_half = 0;      // within whole_number_tolerance
  std::size_t with_exact_form = 0;  // in the original's row and in the written one
  std::size_t exact_within_half = 0;
  std::size_t fractional_offsets = 0;
  std::size_t fractional_rotation = 0;
  std::size_t fractional_points = 0;
  std::size_t planes_moved = 0;  // faces with moved set, whatever their error
  std::size_t broken = 0;        // faces with broken set
  std::size_t verdicts[5] = {};  // by whole_number_verdict
  double worst = 0;              // among faces that the converted line gives a projection
  std::size_t worst_line = 0;
  double worst_exact = 0;  // among faces with an exact form, in both rows
  std::size_t worst_exact_line = 0;
};

struct whole_number_comparison {
  std::string problem;                   // empty when the maps have the same brushes and faces
  std::vector<whole_number_face> faces;  // the compared faces, in map order
  whole_number_summary summary;
};

// Compares original (any layout, read with strtod) with its standard conversion read as the
// stock compiler reads it, face by face in order, at the vertices of the original's faces (each
// plane clipped by the other planes of its brush). The maps must have the same brushes with the
// same number of faces; faces of the original without a valid projection or without vertices
// are left out.
whole_number_comparison compare_whole_numbers(std::string_view original, std::string_view converted,
                                              int pivot);

// The compared faces with the verdict unexplained, in map order.
std::vector<whole_number_face> unexplained_faces(const whole_number_comparison& comparison);

const char* verdict_name(int verdict);
