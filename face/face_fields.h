// The fields of a face line, as the line templates of the two layouts see them: their names,
// where each goes in the other layout, the general reader and the writer both layouts share, and
// the numbers of a line as compilers read them. What face/ offers the tool is in face_line.h;
// this is what its sources share among themselves (the one-pass reader of plain face texts is in
// plain_reader.h).
#pragma once

#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

#include "face_line.h"

enum field_kind {
  number_field_kind,  // written as its number text
  text_field_kind,    // written byte for byte
  // A number read from a plain face text whose own text is its number text ("64", "-1344", but
  // not "-0", "064" or "0.5"): copied, not formatted. The text lies in a padded copy of the face
  // text, so that it can be copied as a whole word.
  kept_number_kind,
  // A text read from a plain face text: copied in whole chunks, which the padding allows.
  padded_text_kind,
  // A decimal read from a plain face text, in a line that keeps the alignment, whose own text is
  // its shortest text ("0.5", "-12.25", but not "0.50", ".5" or "1.2345678"): copied in one
  // chunk of the padded copy.
  shortest_text_kind,
};

// One "%n" or "%s" of a line template.
struct face_field {
  std::string_view text;  // a text field, or a kept number's text
  float number;
  field_kind kind;
};

// Room for count fields that is not cleared first, as an array of them would clear each text: a
// reading sets every field its placement puts anywhere, and a conversion sets or reads only
// those, so that the clearing was a twentieth of the plain conversion's time. The bytes' array
// makes the fields, which need no constructor, by being there.
template <std::size_t count>
struct unset_fields {
  alignas(face_field) unsigned char bytes[count * sizeof(face_field)];
  face_field* get() { return std::launder(reinterpret_cast<face_field*>(bytes)); }
};

constexpr face_field number_field(float value) {
  return {{}, value, number_field_kind};
}
constexpr face_field text_field(std::string_view text) {
  return {text, 0.0f, text_field_kind};
}

// A line template taken apart at its fields once, when the program is compiled: "%n" is a number,
// "%s" a text. literal[i] holds the bytes before field i, the last one those after the last field,
// as a word of up to max_literal bytes, the first byte lowest.
constexpr std::size_t max_literal = 8;
constexpr std::size_t max_fields = 22;
struct line_template {
  std::uint64_t literal[max_fields + 1];
  std::size_t literal_length[max_fields + 1];
  int field_is_text[max_fields];
  std::size_t field_count;
};

constexpr line_template split_template(std::string_view layout) {
  line_template pieces{};
  std::size_t field = 0;
  for (std::size_t i = 0; i < layout.size(); ++i) {
    if (layout[i] == '%') {
      pieces.field_is_text[field++] = layout[i + 1] == 's';
      ++i;
      continue;
    }
    std::size_t length = pieces.literal_length[field]++;
    // Past max_literal this indexes beyond the array, which a constant evaluation refuses.
    const std::size_t shift[max_literal] = {0, 8, 16, 24, 32, 40, 48, 56};
    pieces.literal[field] |= std::uint64_t{static_cast<unsigned char>(layout[i])} << shift[length];
  }
  pieces.field_count = field;
  return pieces;
}

// "( x y z ) ( x y z ) ( x y z ) name xoff yoff rotation xscale yscale rest"
inline constexpr line_template standard_template =
    split_template("( %n %n %n ) ( %n %n %n ) ( %n %n %n ) %s %n %n %n %n %n %s");
// "( x y z ) ( x y z ) ( x y z ) name [ ux uy uz xoff ] [ vx vy vz yoff ] rotation xscale yscale
// rest"
inline constexpr line_template valve_template = split_template(
    "( %n %n %n ) ( %n %n %n ) ( %n %n %n ) %s [ %n %n %n %n ] [ %n %n %n %n ] %n %n %n %s");

// The fields of each layout by name, in the order of its template. The points and the name come
// first and stand at the same positions in both layouts; a point's x, y and z follow each other.
// clang-format off
enum standard_field : std::size_t {
  standard_p1_x, standard_p1_y, standard_p1_z,
  standard_p2_x, standard_p2_y, standard_p2_z,
  standard_p3_x, standard_p3_y, standard_p3_z,
  standard_texture_name,
  standard_xoff, standard_yoff, standard_rotation, standard_xscale, standard_yscale,
  standard_trailing,
  standard_field_count,
};
enum valve_field : std::size_t {
  valve_p1_x, valve_p1_y, valve_p1_z,
  valve_p2_x, valve_p2_y, valve_p2_z,
  valve_p3_x, valve_p3_y, valve_p3_z,
  valve_texture_name,
  valve_u_axis_x, valve_u_axis_y, valve_u_axis_z, valve_xoff,
  valve_v_axis_x, valve_v_axis_y, valve_v_axis_z, valve_yoff,
  valve_rotation, valve_xscale, valve_yscale,
  valve_trailing,
  valve_field_count,
};
// clang-format on
static_assert(standard_template.field_count == standard_field_count);
static_assert(valve_template.field_count == valve_field_count);
static_assert(std::size_t{standard_p3_z} == valve_p3_z &&
              std::size_t{standard_texture_name} == valve_texture_name);

// A coordinate of a point, at its position in either layout.
constexpr int is_coordinate(std::size_t position) {
  return position <= valve_p3_z;
}

// Where a reading puts the fields of a text: field i of its template goes to place[i] of the
// fields read, or nowhere when that is dropped_field. The conversions read each field where the
// other layout writes it.
constexpr std::size_t dropped_field = max_fields;
struct field_placement {
  std::size_t place[max_fields];
};

constexpr field_placement placement_in_place() {
  field_placement placement{};
  for (std::size_t i = 0; i < max_fields; ++i) {
    placement.place[i] = i;
  }
  return placement;
}

// The placement that undoes placement, for a layout of count fields: the fields it drops are
// dropped the other way too.
constexpr field_placement inverse_placement(const field_placement& placement, std::size_t count) {
  field_placement inverse{};
  for (std::size_t& place : inverse.place) {
    place = dropped_field;
  }
  for (std::size_t i = 0; i < count; ++i) {
    inverse.place[placement.place[i]] = i;
  }
  return inverse;
}

// Every field where its layout has it.
inline constexpr field_placement in_place = placement_in_place();
// A standard line's fields at the positions of the same fields in a Valve 220 line.
// clang-format off
inline constexpr field_placement standard_to_valve = {{
    valve_p1_x, valve_p1_y, valve_p1_z,
    valve_p2_x, valve_p2_y, valve_p2_z,
    valve_p3_x, valve_p3_y, valve_p3_z,
    valve_texture_name,
    valve_xoff, valve_yoff, valve_rotation, valve_xscale, valve_yscale,
    valve_trailing,
}};
// clang-format on
// A Valve 220 line's fields at their standard positions: the axes are dropped.
inline constexpr field_placement valve_to_standard =
    inverse_placement(standard_to_valve, standard_field_count);
static_assert(valve_to_standard.place[valve_u_axis_x] == dropped_field);
static_assert(valve_to_standard.place[valve_yoff] == standard_yoff);

// The same, and the axes after the standard fields, where the plain conversion compares them with
// the axes of the standard line it writes (face_texture_moves).
constexpr std::size_t kept_u_axis_x = standard_field_count;
constexpr std::size_t kept_v_axis_x = kept_u_axis_x + 3;
constexpr field_placement placement_keeping_axes() {
  field_placement placement = valve_to_standard;
  for (std::size_t i = 0; i < 3; ++i) {
    placement.place[valve_u_axis_x + i] = kept_u_axis_x + i;
    placement.place[valve_v_axis_x + i] = kept_v_axis_x + i;
  }
  return placement;
}
inline constexpr field_placement valve_to_standard_keeping_axes = placement_keeping_axes();
static_assert(kept_v_axis_x + 3 <= max_fields);

// The positions that the numbers of a line of layout take when it is read with placement.
struct number_positions {
  std::size_t position[max_fields];
  std::size_t count;
};

constexpr number_positions numbers_placed(const line_template& layout,
                                          const field_placement& placement) {
  number_positions numbers{};
  for (std::size_t i = 0; i < layout.field_count; ++i) {
    if (!layout.field_is_text[i]) {
      numbers.position[numbers.count++] = placement.place[i];
    }
  }
  return numbers;
}

// A padded text is copied text_chunk bytes at a time.
constexpr std::size_t text_chunk = 16;

// A whole literal run, format_number's eight-byte digit stores and a padded text's last chunk
// may reach up to text_chunk bytes past the line's end: the buffer has room for that beyond the
// longest line.
static_assert(max_literal <= text_chunk);
static_assert(max_face_text + 21 * max_shortest_text + max_template_bytes + text_chunk <=
              output_buffer_size);

// ---- Reading and writing
//
// A face text is read by the template of its layout: each blank of a literal run takes any run of
// the six white-space bytes, none included, every other byte of it must stand there; a number is
// what read_number reads, the texture name a run of bytes that are not white space, at least one,
// and the trailing part every byte up to a line feed. The template's first byte, "(", must be the
// text's first.

// Reads face_text as a line of layout, field i of the template into fields[placement.place[i]]
// unless it is dropped: a number as a number field, its text the bytes read_number took; a name
// and the trailing part as text fields. Returns 1 when the text holds every field of the layout,
// else 0 (the fields are then not to be used). Defined for the layouts and placements the
// conversions read with.
template <const line_template& layout, const field_placement& placement>
int read_face_fields(std::string_view face_text, face_field* fields);
extern template int read_face_fields<standard_template, in_place>(std::string_view, face_field*);
extern template int read_face_fields<valve_template, in_place>(std::string_view, face_field*);
extern template int read_face_fields<standard_template, standard_to_valve>(std::string_view,
                                                                           face_field*);
extern template int read_face_fields<valve_template, valve_to_standard_keeping_axes>(
    std::string_view, face_field*);
extern template int read_face_fields<valve_template, valve_to_standard>(std::string_view,
                                                                        face_field*);

// The fields of a face as write_fields takes them, every number to be written anew.
void fill_standard_fields(const standard_face& face, face_field* fields);
void fill_valve_fields(const valve_face& face, face_field* fields);

// How the numbers of a written line are spelled: format_number, or format_shortest_number in a
// line that keeps the alignment.
using number_format = std::size_t (*)(float value, char* text);

// format_number, with the numbers it writes as one digit taken inline: the axis components of
// most faces ("0", "1", "-1") and many scales and rotations. Below 10 in magnitude the truncation
// fits an int; when it gives the value back, the value is a whole number, which format_number
// writes as its digit after a "-" when negative, and -0 as "0", as here.
inline std::size_t format_number_inline(float value, char* text) {
  if (std::fabs(value) < 10.0f) {  // false for NaN
    std::int32_t whole = static_cast<std::int32_t>(value);
    if (static_cast<float>(whole) == value) {
      int negative = whole < 0;
      text[0] = '-';
      text[negative] = static_cast<char>('0' + (negative ? -whole : whole));
      return static_cast<std::size_t>(negative) + 1;
    }
  }
  return format_number(value, text);
}

// The positions of a layout whose fields the conversion has computed itself, one bit a position:
// numbers to format, whose kind the writer need not look at.
using computed_positions = std::uint32_t;
// The texture axes of a Valve 220 line, as standard_face_to_valve derives them.
inline constexpr computed_positions valve_axis_positions =
    0x7u << valve_u_axis_x | 0x7u << valve_v_axis_x;

// Literal run i of layout, then field i. Each literal run is stored as a whole word, whose tail
// the field overwrites.
template <const line_template& layout, number_format format, computed_positions computed,
          std::size_t i>
char* write_field(char* o, const face_field& field) {
  std::memcpy(o, &layout.literal[i], max_literal);
  o += layout.literal_length[i];
  if constexpr (layout.field_is_text[i]) {
    if (field.kind == padded_text_kind) {
      for (std::size_t done = 0; done < field.text.size(); done += text_chunk) {
        std::memcpy(o + done, field.text.data() + done, text_chunk);
      }
    } else if (!field.text.empty()) {
      std::memcpy(o, field.text.data(), field.text.size());
    }
    return o + field.text.size();
  } else if constexpr ((computed >> i & 1u) != 0) {
    assert(field.kind == number_field_kind);
    return o + format(field.number, o);
  } else {
    if (field.kind == kept_number_kind) {
      // At most eight bytes ("-1234567"), followed by the padding: one word's copy.
      std::memcpy(o, field.text.data(), max_literal);
      return o + field.text.size();
    }
    if (field.kind == shortest_text_kind) {
      // At most ten bytes ("-0.0000001"), followed by the padding: one chunk's copy.
      std::memcpy(o, field.text.data(), text_chunk);
      return o + field.text.size();
    }
    if (field.kind == text_field_kind) {
      // A coordinate copied as written, in a line that keeps the alignment.
      std::memcpy(o, field.text.data(), field.text.size());
      return o + field.text.size();
    }
    return o + format(field.number, o);
  }
}

template <const line_template& layout, number_format format, computed_positions computed,
          std::size_t... i>
std::size_t write_all_fields(const face_field* fields, char* out, std::index_sequence<i...>) {
  char* o = out;
  ((o = write_field<layout, format, computed, i>(o, fields[i])), ...);
  constexpr std::size_t last = layout.field_count;
  std::memcpy(o, &layout.literal[last], max_literal);
  o += layout.literal_length[last];
  *o = '\0';
  return static_cast<std::size_t>(o - out);
}

// Writes a face line of layout into out (output_buffer_size bytes), field i of the template taking
// fields[i], each number spelled by format; returns the length and zero-terminates. The fields at
// the computed positions must be number fields.
template <const line_template& layout, number_format format = format_number_inline,
          computed_positions computed = 0>
std::size_t write_fields(const face_field* fields, char* out) {
  return write_all_fields<layout, format, computed>(fields, out,
                                                    std::make_index_sequence<layout.field_count>());
}

// ---- What the conversions share

// The point whose x stands at fields[x].
inline vector3 point_of(const face_field* fields, std::size_t x) {
  return {fields[x].number, fields[x + 1].number, fields[x + 2].number};
}

// The axes of a Valve 220 line's fields: "[ ux uy uz xoff ] [ vx vy vz yoff ]" around the
// offsets.
inline void set_axis_fields(const vector3& u, const vector3& v, face_field* fields) {
  fields[valve_u_axis_x] = number_field(u.x);
  fields[valve_u_axis_y] = number_field(u.y);
  fields[valve_u_axis_z] = number_field(u.z);
  fields[valve_v_axis_x] = number_field(v.x);
  fields[valve_v_axis_y] = number_field(v.y);
  fields[valve_v_axis_z] = number_field(v.z);
}

// ---- Keeping the alignment: the numbers of a face line as compilers read them

// The numbers of a face line as compilers read them, in double precision from their texts, each
// at the position of its field in the Valve 220 layout (a standard line's xoff at valve_xoff, and
// so on; the axes only for Valve 220), as the readers find them. The coordinates are those of the
// converted line: the shortest texts of the floats, or the face text's own where those would read
// as another value.
struct face_numbers {
  double value[valve_field_count];
};

// Reads the numbers of fields (the general reader's, at their Valve 220 positions; those that
// positions names) as compilers read their texts, into read and numbers. Returns 0 when a text
// reads otherwise than the tool read it (no NaN equals itself; compilers read the "0" of "0x10"
// alone), and then gives every number as its shortest text reads.
int read_compiled_fields(const number_positions& positions, const face_field* fields,
                         compiled_number* read, face_numbers* numbers);

// The three points of those numbers, as the geometry takes them.
inline void compiled_points(const face_numbers& numbers, vector3d* points) {
  const double* n = numbers.value;
  points[0] = {n[valve_p1_x], n[valve_p1_y], n[valve_p1_z]};
  points[1] = {n[valve_p2_x], n[valve_p2_y], n[valve_p2_z]};
  points[2] = {n[valve_p3_x], n[valve_p3_y], n[valve_p3_z]};
}

// The record the geometry takes of those numbers: of a Valve 220 line (is_valve), or of a
// standard line, whose axes it has not read and the record gets as zeros.
inline compiled_face compiled_face_of(const face_numbers& numbers, int is_valve) {
  const double* n = numbers.value;
  compiled_face face{{},
                     {},
                     {},
                     n[valve_xoff],
                     n[valve_yoff],
                     n[valve_rotation],
                     n[valve_xscale],
                     n[valve_yscale]};
  compiled_points(numbers, face.points);
  if (is_valve) {
    face.u_axis = {n[valve_u_axis_x], n[valve_u_axis_y], n[valve_u_axis_z]};
    face.v_axis = {n[valve_v_axis_x], n[valve_v_axis_y], n[valve_v_axis_z]};
  }
  return face;
}
