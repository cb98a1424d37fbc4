// Face lines of a map file: the two layouts as read and written, the text of their numbers, and
// the conversions between the layouts.
//
// Every function here works on byte ranges: a face text may hold any byte, NUL included. Nothing
// allocates, throws or prints; a conversion writes into the caller's buffer and returns the length
// of what it wrote. Numbers are single precision from reading to writing, each operation rounded
// on its own.
#pragma once

#include <cstddef>
#include <string_view>

// The longest face text a conversion is given: a line piece of 1023 bytes.
constexpr std::size_t max_face_text = 1023;

// The white space of a map line, wherever the tool skips or matches it: a blank, a tab, a line
// feed, a vertical tab, a form feed, a CR. The face test of the pass and the face readers both
// take it from here.
inline int is_white(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// The longest number text: "-340282346638528859811704183484516925440", the largest float.
constexpr std::size_t max_number_text = 40;
constexpr std::size_t number_text_size = 48;  // a number text and room to spare
// The longest shortest text: "-0.000000000000000000000000000000000000000000001", the least
// float with its sign (found by writing every float below 2^-97).
constexpr std::size_t max_shortest_text = 48;
constexpr std::size_t shortest_text_size = 64;

// Bytes a written line adds around its fields: the blanks, parentheses and brackets of the
// Valve 220 template, the longer of the two.
constexpr std::size_t max_template_bytes = 64;

// The output buffer a conversion writes into. The texture name, the trailing part and any
// coordinate copied as written are parts of the face text, so they take at most max_face_text
// bytes together; each other number of a Valve 220 line's 21 takes at most max_number_text, or
// max_shortest_text in a line that keeps the alignment.
constexpr std::size_t output_buffer_size = 4096;
static_assert(max_face_text + 21 * max_shortest_text + max_template_bytes < output_buffer_size);

struct vector3 {
  float x;
  float y;
  float z;
};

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

// Writes the number text of value into text (number_text_size bytes) and returns its length; the
// text is not zero-terminated. A value within 0.0001 of an integer is written as that integer
// ("16", "-3", "10000000000"), any other value with three decimals, rounded half to even
// ("0.062", "-8.500"). A zero never shows its sign; infinities are "inf" and "-inf", every NaN is
// "nan".
std::size_t format_number(float value, char* text);

// Writes the shortest text that reads back as value into text (shortest_text_size bytes), without
// an exponent, and returns its length: "0.70710677", "64", "0.5", "-8.5",
// "340282350000000000000000000000000000000". A zero never shows its sign; infinities and NaN are
// written as format_number writes them.
std::size_t format_shortest_number(float value, char* text);

// The value that a reader in double precision takes from the shortest text of value: what a map
// compiler sees of a number written so.
double text_value(float value);

// Reads one number at p, as strtof reads it: an optional sign, then a decimal number ("12",
// "-0.5", ".5", "1.", "2e-3"), a hexadecimal one ("0x1.8p3"), "inf" or "infinity", or "nan", in
// any letter case; the result is correctly rounded, out of range magnitudes give an infinity or
// zero. The number ends at the first byte that cannot continue it: "1e" reads 1 and leaves "e",
// "0x" reads 0 and leaves "x", "nan(1)" reads NaN and leaves "(1)". Returns the end of the number,
// or nullptr when no number starts at p; *value is then untouched.
const char* read_number(const char* p, const char* end, float* value);

// Where read_number would end the number at p, or nullptr when it reads none; the value is not
// worked out where the number's end is plain to see: digits with at most one point, an optional
// sign before them, not followed by an "e" or an "x".
const char* skip_number(const char* p, const char* end);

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

// 1 when a face's texture axes u_axis and v_axis differ from those that compilers take from a
// standard line with its points p1, p2, p3 and its rotation: the base axes of the world axis
// nearest its plane (the earlier of floor, ceiling, west, east, south, north on a tie), turned by
// the rotation. The scales divide both alike and the offsets add to both alike, so they play no
// part. A component within 0.001 counts as the same, since the plain conversion writes axes with
// three decimals. 0 when the points lie on one line or a number is not finite: compilers show no
// texture on such a face.
int face_texture_moves(const vector3& p1, const vector3& p2, const vector3& p3, float rotation,
                       const vector3& u_axis, const vector3& v_axis);

// face_texture_moves of the same face, found with a few comparisons for the faces maps are
// mostly made of: a rotation of whole quarter turns, whose base axes are exact, or axes that miss
// those of every rotation. Any other face is left to face_texture_moves.
int face_texture_moves_quickly(const vector3& p1, const vector3& p2, const vector3& p3,
                               float rotation, const vector3& u_axis, const vector3& v_axis);

// Scales x, y, z to unit length when their length exceeds length_floor; returns the length
// before scaling, sqrt((x*x + y*y) + z*z). A length at or below the floor, or NaN, leaves the
// vector as it was.
float normalize3(float& x, float& y, float& z);

// Writes the cross product a x b to (ox, oy, oz).
void cross3(float ax, float ay, float az, float bx, float by, float bz, float& ox, float& oy,
            float& oz);

// The single-precision number nearest to 1e-5: shorter vectors are not normalised.
constexpr float length_floor = 1e-5f;

// ---- Keeping the alignment
//
// Map compilers project a standard face's texture along the base axes of the world axis nearest
// its plane, turned by its rotation and divided by its scales; a Valve 220 face's along its own
// axes. The conversions below keep the projected texture where it was at every point of the
// face, computed as compilers compute it: in double precision, from the numbers' texts.

// How a face kept its texture.
enum alignment_result {
  alignment_exact,    // the same texture at every point of the face
  alignment_fitted,   // a sheared Valve 220 texture, given the nearest standard fields
  alignment_invalid,  // no valid projection: converted as without keeping the alignment
  alignment_unread,   // not a face line in the layout: written back unchanged
};

// The two conversions, keeping the texture where it was: to Valve 220 with the base axes of the
// face's plane turned by its rotation and a scale of 0 written as 1; to standard with the fields
// that give the Valve 220 texture, fitted when the axes are sheared. Every number written anew is
// its shortest text (format_shortest_number); a coordinate whose shortest text would move the plane
// (one written with more digits than a float holds) is copied as written, so that compilers see the
// plane the fields were made for. A face without a valid projection converts as
// standard_face_to_valve or valve_face_to_standard convert it. *result says which happened. Return
// the length of the line in out.
std::size_t standard_face_to_valve_aligned(std::string_view face_text, char* out,
                                           alignment_result* result);
std::size_t valve_face_to_standard_aligned(std::string_view face_text, char* out,
                                           alignment_result* result);
