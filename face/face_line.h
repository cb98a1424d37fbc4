// Face lines of a map file: the two layouts as read and written, the text of their numbers (from
// number_text.h, which comes with this header), and the conversions between the layouts.
//
// Every function here works on byte ranges: a face text may hold any byte, NUL included. Nothing
// allocates, throws or prints; a conversion writes into the caller's buffer and returns the length
// of what it wrote. Numbers are single precision from reading to writing, each operation rounded
// on its own.
#pragma once

#include <cstddef>
#include <string_view>

#include "number_text.h"
// The vector3 of the face records, face_texture_moves and the alignment's result, which the tool
// sees through this header.
#include "texture_projection.h"

// The longest face text a conversion is given: a line piece of 1023 bytes.
constexpr std::size_t max_face_text = 1023;

// The white space of a map line, wherever the tool skips or matches it: a blank, a tab, a line
// feed, a vertical tab, a form feed, a CR. The face test of the pass and the face readers both
// take it from here.
inline int is_white(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// Bytes a written line adds around its fields: the blanks, parentheses and brackets of the
// Valve 220 template, the longer of the two.
constexpr std::size_t max_template_bytes = 64;

// The output buffer a conversion writes into. The texture name, the trailing part and any
// coordinate copied as written are parts of the face text, so they take at most max_face_text
// bytes together; each other number of a Valve 220 line's 21 takes at most max_number_text, or
// max_shortest_text in a line that keeps the alignment.
constexpr std::size_t output_buffer_size = 4096;
static_assert(max_face_text + 21 * max_shortest_text + max_template_bytes < output_buffer_size);

// "( x y z ) ( x y z ) ( x y z ) name xoff yoff rotation xscale yscale rest"
// texture and trailing point into the face text they were read from.
struct standard_face {
  vector3 p1;
  vector3 p2;
  vector3 p3;
  std::string_view texture;
  float xoff;
  float yoff;
  float rotation;
  float xscale;
  float yscale;
  std::string_view trailing;  // empty when the line has no trailing part
};

// "( x y z ) ( x y z ) ( x y z ) name [ ux uy uz xoff ] [ vx vy vz yoff ] rotation xscale yscale
// rest"; xoff goes with u_axis and yoff with v_axis.
struct valve_face {
  vector3 p1;
  vector3 p2;
  vector3 p3;
  std::string_view texture;
  vector3 u_axis;
  float xoff;
  vector3 v_axis;
  float yoff;
  float rotation;
  float xscale;
  float yscale;
  std::string_view trailing;
};

// Reads a face text in the standard layout. Returns 1 and fills *face when the text holds all 15
// fields before the trailing part, else 0 (*face is then not to be used). White space between
// fields may be any run of the six white-space bytes, or none where a number meets a bracket.
int read_standard_face(std::string_view face_text, standard_face* face);

// Reads a face text in the Valve 220 layout: 1 and *face filled when all 21 fields before the
// trailing part are there, else 0.
int read_valve_face(std::string_view face_text, valve_face* face);

// 1 when read_valve_face (is_valve) or read_standard_face would read the face text, else 0: its
// fields are found, but no number's value is worked out, for a face line copied as it stands.
int reads_as_face(std::string_view face_text, int is_valve);

// Write one face line into out (output_buffer_size bytes), fields separated by single blanks and
// every number as its number text; a line without a trailing part ends in a blank. Return the
// line's length; out is zero-terminated after it. No line end is written.
std::size_t write_standard_face(const standard_face& face, char* out);
std::size_t write_valve_face(const valve_face& face, char* out);

// The fallback for a face text that does not parse: copies it into out up to, not including, its
// first line feed, every other byte as it was. Returns the length; out is zero-terminated.
std::size_t copy_unparsed_face(std::string_view face_text, char* out);

// Converts a Valve 220 face text to the standard layout, dropping the texture axes; offsets,
// rotation and scales are carried over. A text that does not read as Valve 220 comes back through
// copy_unparsed_face. Returns the length of the line in out.
std::size_t valve_face_to_standard(std::string_view face_text, char* out);

// Converts a standard face text to the Valve 220 layout. The axes follow the face's first edge:
// u_axis points from p1 to p2, v_axis lies in the plane at a right angle to it, so that u_axis,
// v_axis and the normal form a right-handed set. Degenerate faces keep the vectors that are too
// short to normalise (zero axes for coincident points). A text that does not read as standard
// comes back through copy_unparsed_face. Returns the length of the line in out.
std::size_t standard_face_to_valve(std::string_view face_text, char* out);

// The same two conversions, which also set *texture_moves to face_texture_moves of the face: of
// the axes written against those of the standard line read, or of the Valve 220 line's axes
// against those of the standard line written; 0 for a text that does not read.
std::size_t valve_face_to_standard(std::string_view face_text, char* out, int* texture_moves);
std::size_t standard_face_to_valve(std::string_view face_text, char* out, int* texture_moves);

// ---- Keeping the alignment
//
// The conversions below keep the projected texture where it was at every point of the face,
// computed as compilers compute it (texture_projection.h): in double precision, from the numbers'
// texts.

// The two conversions, keeping the texture where it was: to Valve 220 with the base axes of the
// face's plane turned by its rotation and a scale of 0 written as 1; to standard with the fields
// that give the Valve 220 texture, fitted when the axes are sheared. Every number written anew is
// its shortest text (format_shortest_number); a coordinate whose shortest text would move the plane
// (one written with more digits than a float holds) is copied as written, so that compilers see the
// plane the fields were made for. A face without a valid projection converts as
// standard_face_to_valve or valve_face_to_standard convert it, and so does a face with a scale
// that compilers read as a number other than 0 but whose float is 0 ("1e-50"), which the line
// written would turn into 1. *result says which happened. Return the length of the line in out.
std::size_t standard_face_to_valve_aligned(std::string_view face_text, char* out,
                                           alignment_result* result);
std::size_t valve_face_to_standard_aligned(std::string_view face_text, char* out,
                                           alignment_result* result);
