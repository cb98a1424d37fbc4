// An independent check of where a map's textures land: the texture coordinates that map
// compilers give each face, worked out from the face lines alone, and compared between a map and
// its conversion at every vertex of every brush face.
//
// The rules, as the compilers apply them (coordinates in texels, x a point of the face):
// - the plane normal is n = normalise((p1 - p2) x (p3 - p2)), its distance d = n.p1, and the
//   brush lies on the side n.x < d;
// - standard layout: the base row (normal, s axis, t axis) whose normal has the largest dot
//   product with n, starting from 0 and the floor row and replacing only on a strictly larger
//   value; both axes turned by the rotation in the plane of the s axis' and the t axis' non-zero
//   components, then divided by xscale and yscale;
// - Valve 220: S = u / xscale, T = v / yscale, the rotation field unused;
// - either way a scale of 0 counts as 1, and s = x.S + xoff, t = x.T + yoff.
// Numbers are read with strtod, in double, as compilers read them.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

using point3 = std::array<double, 3>;

enum face_kind {
  face_unread,    // not in either layout (its plane may still have been read)
  face_standard,  // "( p1 ) ( p2 ) ( p3 ) texture xoff yoff rotation xscale yscale [rest]"
  face_valve,     // "( p1 ) ( p2 ) ( p3 ) texture [ u xoff ] [ v yoff ] rotation xscale yscale"
};

struct map_face {
  std::size_t line = 0;  // its line number in the map, from 1
  int kind = face_unread;
  int has_points = 0;  // the three points were read: the face's plane bounds its brush
  point3 points[3] = {};
  double offset[2] = {};  // xoff, yoff
  double rotation = 0;
  double scale[2] = {};      // xscale, yscale as written (0 counts as 1 in the projection)
  point3 axis[2] = {};       // Valve 220: u and v
  std::string_view texture;  // the texture name, in the text given to read_face_text
};

// Reads a face text that begins with its first "(". Returns the face with kind face_unread when
// it is in neither layout; has_points tells whether its three points were read.
map_face read_face_text(std::string_view text);

// The brushes of a map: each "{ ... }" block inside an entity, with the face lines directly in
// it. Blocks without face lines (patches, brush primitives, whose rows sit one level deeper) are
// left out.
struct map_brush {
  std::vector<map_face> faces;
};
struct brush_map {
  std::vector<map_brush> brushes;
  std::size_t faces = 0;  // the face lines in all brushes
};
brush_map read_brush_map(std::string_view text);

// Why a converted map cannot be compared with its original face by face: the number of brushes,
// or of a brush's faces, differs. Empty when both have the same brushes of the same faces.
std::string brush_mismatch(const brush_map& before, const brush_map& after);

struct face_plane {
  point3 normal;
  double distance;
  int valid;  // 0 when the points lie on one line or are not finite
};
face_plane plane_of(const map_face& face);

// The vertices of face number index of the brush: its plane clipped by the half-spaces of the
// brush's other planes. Empty when the face clips away, or when the brush leaves it unbounded.
std::vector<point3> face_vertices(const map_brush& brush, std::size_t index);

// The index of the base row that wins for a normal (0 floor, 1 ceiling, 2 west, 3 east,
// 4 south, 5 north), and the index of the world axis of that row's normal.
int base_row(const point3& normal);
int base_row_axis(int row);

// The projection of a face: s = x.s_axis + s_offset, t = x.t_axis + t_offset.
struct texture_projection {
  point3 s_axis;
  point3 t_axis;
  double s_offset;
  double t_offset;
  int valid;  // the face has a valid projection (see has_valid_projection)
};
texture_projection projection_of(const map_face& face);

// 1 when the face is in a layout, its points are not on one line, every number of its texture
// fields is finite and, in Valve 220, both axes are non-zero.
int has_valid_projection(const map_face& face);

// 1 when a Valve 220 face with a valid projection has a texture that the standard layout cannot
// show: its axes, each moved along the normal until its component along the winning row's
// normal axis is 0, are not at right angles (or one of them becomes zero).
int is_sheared(const map_face& face);

// The texture coordinates of a projection at a point.
void texture_at(const texture_projection& projection, const point3& x, double* s, double* t);

// The larger of |ds| and |dt| between two projections at a point.
double texture_difference(const texture_projection& a, const texture_projection& b,
                          const point3& x);

// One face of a map and its conversion.
struct face_comparison {
  std::size_t original_line;
  std::size_t converted_line;
  int original_kind;
  int valid;      // the original has a valid projection
  int sheared;    // the original is a sheared Valve 220 face
  int vertices;   // the number of vertices of the face in the original map
  double error;   // the largest |ds|, |dt| over the vertices; infinite when the conversion has no
                  // valid projection; 0 when there is nothing to compare
  int compared;   // valid with at least three vertices
  int row_moved;  // a standard conversion's points, as written, pick another base row than the
                  // original's points
};

// The figures of the faces of one original layout.
struct layout_summary {
  std::size_t faces = 0;
  std::size_t valid = 0;         // with a valid projection
  std::size_t compared = 0;      // valid and with vertices
  std::size_t within = 0;        // compared and within tolerance texel at every vertex
  std::size_t sheared = 0;       // Valve 220 faces only
  std::size_t exact_within = 0;  // compared, not sheared, and within tolerance
  std::size_t exact_compared = 0;
  double worst = 0;  // the largest error of a compared face
  std::size_t worst_line = 0;
};

struct map_comparison {
  std::string problem;  // empty when the two maps have the same brushes and faces
  std::vector<face_comparison> faces;
  layout_summary from_standard;
  layout_summary from_valve;
};

constexpr double texel_tolerance = 0.01;

// Compares the texture coordinates of every brush face of original and converted at the
// vertices of the original's faces. The maps must have the same brushes with the same number of
// faces, in the same order, and each face's points must stay within 0.01 unit.
map_comparison compare_maps(std::string_view original, std::string_view converted);

// The comparisons of the faces with the largest errors, largest first, at most count.
std::vector<face_comparison> worst_faces(const map_comparison& comparison, std::size_t count);

// The text of line number line (from 1) of a map, without its line end.
std::string_view line_text(std::string_view map, std::size_t line);
