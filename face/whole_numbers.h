// Standard face lines in whole numbers, for compilers that read a standard line's points, offsets
// and rotation with atoi ("16.7" is 16, "-0.5" is 0, "986.6667" is 986) and only its scales as
// decimals. Each line written carries whole numbers in those twelve fields, chosen so that such a
// compiler lays its texture as near the original as it can; scales are their shortest texts,
// texture name and trailing part are copied.
//
// The fields are fitted over the face itself: its polygon, the plane clipped by the other planes
// of its brush, gives the centre where the offsets are matched and the vertices where the error is
// measured. A brush's face lines are read together for that (read_brush_planes), then each is
// written on its own (write_whole_face). Nothing here allocates, throws or prints.
#pragma once

#include <cstddef>
#include <string_view>

#include "brush_polygon.h"
#include "face_line.h"

// The largest magnitude a whole number written may have: every whole number up to it is a float.
constexpr double max_whole_number = 16777216.0;

// A bound that counts as half a texel: an offset rounded at the centre is off by up to half a
// texel there, and by a few float steps more.
constexpr double half_texel = 0.51;

// Reads the face lines of one brush, count of them, as far as their planes: from the three points
// of each line, read as compilers read them, in double precision. Any line may be given; one that
// does not read in its layout (Valve 220 when it holds a "[", else standard) gets an invalid
// plane, which clips nothing. count must not exceed max_brush_faces.
void read_brush_planes(const std::string_view* face_texts, std::size_t count, brush_planes* brush);

// What write_whole_face is asked to do with a face line.
enum whole_conversion {
  whole_untouched,                     // copy it: another conversion writes it
  whole_valve_to_standard,             // a Valve 220 line, from the fields it carries
  whole_valve_to_standard_aligned,     // a Valve 220 line, from the fields that keep its alignment
  whole_standard_to_standard,          // a standard line, from its own fields
  whole_standard_to_standard_aligned,  // a standard line, its texture kept over the face
};

// What write_whole_face did.
enum whole_result {
  whole_within,         // written; its texture within half_texel of the original's on the face
  whole_off,            // written; its texture more than half_texel off somewhere on the face
  whole_no_projection,  // written, fields rounded: the original has no valid projection to keep
  whole_not_whole,      // a number beyond max_whole_number or not finite: converted as without
                        // whole numbers (a standard line copied)
  whole_copied,         // copied unchanged: asked so, or a standard line whose twelve fields read
                        // alike with atoi and as decimals
  whole_unread,         // not a face line in the layout asked: written back unchanged
};

struct whole_outcome {
  whole_result result;
  int plane_moved;  // the written points give a plane more than 0.01 unit off the face
  double error;     // whole_within and whole_off: the largest distance in texels, at the face's
                    // vertices, between the texture the original means and the written line's
  // whole_valve_to_standard_aligned: how the line's Valve 220 texture found its standard fields
  // (alignment_fitted: sheared; alignment_invalid: no valid projection), else alignment_exact.
  alignment_result alignment;
  // whole_valve_to_standard: valve_face_to_standard's *texture_moves for the line, else 0.
  int texture_moves;
};

// Writes face line index of the brush as conversion asks, into out (output_buffer_size bytes),
// and returns its length; out is zero-terminated after it. No line end is written. The texture
// kept is the original's as compilers read it: the Valve 220 axes with
// whole_valve_to_standard_aligned, else the standard fields the line carries, as decimals.
// - Points: choose_whole_points, for the face's polygon, or its three points when brush is null or
//   the polygon has no area.
// - Rotation, scales, offsets: the exact fields of that texture for the written points' base row
//   (fit_standard_texture). Then, for the conversions that keep the alignment, of the whole
//   rotations either side of the exact one the one with the smaller error on the face, and the
//   offsets exact at the centre of the face, rounded; for the others, the rotation and the
//   offsets rounded to the nearest whole number as they stand (a line whose points keep its base
//   row keeps its own fields, rounded). whole_valve_to_standard makes the plain conversion's line
//   (valve_face_to_standard) whole so: the scales and the texture kept are that line's.
// *outcome says which happened.
std::size_t write_whole_face(std::string_view face_text, whole_conversion conversion,
                             const brush_planes* brush, std::size_t index, char* out,
                             whole_outcome* outcome);
