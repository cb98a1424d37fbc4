// The conversions that keep the alignment. A face is read twice: as the tool reads it, in single
// precision, for the line it writes, and as map compilers read it, in double precision, for the
// projection that line has to keep. Both readings are of the same number texts: those the plain
// reader took, with the doubles it found on the way, or those of the general reader's fields.
#include <cmath>
#include <cstring>

#include "face_fields.h"
#include "face_line.h"
#include "plain_reader.h"

namespace {

// A coordinate as the written line will carry it: its shortest text, unless that reads as
// another value than the face text's own, which is then copied as written. A coordinate that is
// not finite is written as "inf" or "nan", whatever the text said.
void settle_coordinate(const compiled_number& read, face_field* field, double* value) {
  if (!std::isfinite(field->number)) {
    *value = static_cast<double>(field->number);
    return;
  }
  double written = text_value(field->number);
  if (read.form == other_form || written == read.value) {
    *value = written;
  } else {
    *field = text_field(field->text);
  }
}

// The numbers of a plain face text at their Valve 220 positions as compilers will see them, from
// the plain reading's doubles in *numbers: those, but for the coordinates, which are those of the
// line written (settle_coordinate). The plain reading takes short decimals, which are finite, and
// whole numbers of up to seven digits, whose text is their shortest text: only the coordinates
// that are not copied as they stand are checked.
void settle_plain_coordinates(face_field* fields, face_numbers* numbers) {
  for (std::size_t i = valve_p1_x; is_coordinate(i); ++i) {
    if (fields[i].kind == number_field_kind) {
      settle_coordinate({numbers->value[i], long_decimal}, &fields[i], &numbers->value[i]);
    }
  }
}

}  // namespace

namespace {

// 1 when number, the float the tool read from a text, is the other float nearest to value, the
// double a compiler reads from it, than the one value rounds to: value lies halfway between them.
int is_halfway_float_of(double value, float number) {
  float rounded = static_cast<float>(value);
  if (!std::isfinite(number) || !std::isfinite(rounded) ||
      std::nextafter(number, rounded) != rounded) {
    return 0;
  }
  return std::fabs(value - static_cast<double>(number)) ==
         std::fabs(static_cast<double>(rounded) - value);
}

// 1 when the tool's float of a text, number, is what match takes for the compiler's double.
int reads_as(double value, float number, float_match match) {
  return static_cast<float>(value) == number ||
         (match == halfway_floats_read && is_halfway_float_of(value, number));
}

}  // namespace

// Compilers read a line's numbers one after another, so the bytes they leave of a number ("x10")
// end the reading, but after the last one they are the trailing part's.
int read_compiled_fields(const number_positions& positions, const face_field* fields,
                         compiled_number* read, face_numbers* numbers, float_match match) {
  for (std::size_t i = 0; i < positions.count; ++i) {
    std::size_t at = positions.position[i];
    std::size_t length = read_compiled_number(fields[at].text, &read[at]);
    int is_last = i + 1 == positions.count;
    if (length == 0 || (length != fields[at].text.size() && !is_last) ||
        !reads_as(read[at].value, fields[at].number, match)) {
      for (std::size_t j = 0; j < positions.count; ++j) {
        std::size_t place = positions.position[j];
        numbers->value[place] = text_value(fields[place].number);
      }
      return 0;
    }
    numbers->value[at] = read[at].value;
  }
  return 1;
}

namespace {

// The numbers of the face at their Valve 220 positions as compilers will see them: the face
// text's own, but for the coordinates, which are those of the line written (settle_coordinate).
// A face whose texts read otherwise gives every number as its shortest text reads.
face_numbers compiled_numbers(const number_positions& positions, face_field* fields) {
  face_numbers numbers;
  compiled_number read[valve_field_count];
  if (!read_compiled_fields(positions, fields, read, &numbers)) {
    return numbers;
  }
  for (std::size_t i = 0; i < positions.count; ++i) {
    std::size_t at = positions.position[i];
    if (is_coordinate(at) &&
        (read[at].form != short_decimal || !std::isfinite(fields[at].number))) {
      settle_coordinate(read[at], &fields[at], &numbers.value[at]);
    } else if (!std::isfinite(fields[at].number)) {
      numbers.value[at] = static_cast<double>(fields[at].number);  // "inf" or "nan"
    }
  }
  return numbers;
}

// Reads face_text as a line of layout into fields placed so, and its numbers as compilers will
// see them: from the plain reading when the text is plain, else from the general reader's.
// Returns 0 when the text is no face line of layout.
template <const line_template& layout, const field_placement& placement>
int read_face_numbers(std::string_view face_text, padded_text* text, face_field* fields,
                      face_numbers* numbers) {
  if (read_plain_face<layout, placement, exact_values>(face_text, text, fields, numbers->value)) {
    settle_plain_coordinates(fields, numbers);
    return 1;
  }
  if (!read_face_fields<layout, placement>(face_text, fields)) {
    return 0;
  }
  constexpr number_positions positions = numbers_placed(layout, placement);
  *numbers = compiled_numbers(positions, fields);
  return 1;
}

// 1 when compilers read a scale of the face as a number other than 0 that the tool's float holds
// as 0 ("1e-50"): compilers divide by it, but the line written, whose floats say 0, means 1 to
// them, and no float can carry the scale over. Such a face's texture is not kept.
int scale_lost_in_float(const face_field* fields, const face_numbers& numbers) {
  for (std::size_t scale : {valve_xscale, valve_yscale}) {
    if (fields[scale].number == 0.0f && numbers.value[scale] != 0.0) {
      return 1;
    }
  }
  return 0;
}

// A number of the converted line: the field as read when the value is its own and its text is
// its shortest text, which is then copied, else the value written anew.
face_field written_field(const face_field& read, float value) {
  int copied = (read.kind == kept_number_kind || read.kind == shortest_text_kind) &&
               read.number == value;  // "0" for -0 too, as it is written
  return copied ? read : number_field(value);
}

// The shortest texts of a Valve 220 line's axis components. Besides 0 and 1, which stand as
// they are, the six take at most two magnitudes, the cosine and sine of the rotation, and a
// component's shortest text is that of its magnitude with a "-" before it when it is negative,
// as format_shortest_number writes every number but a zero: each magnitude is written once, after
// a "-" that the negative components keep.
struct axis_texts {
  float magnitude[2];
  std::size_t length[2];  // of the magnitude's text, without the "-"
  char text[2][1 + shortest_text_size];
  std::size_t count;
};

// "-1", "1" at its end and "0" after it, with room after them for the word that write_field
// copies of a kept number.
constexpr char unit_texts[3 + max_literal] = "-10";

face_field axis_field(float value, axis_texts* texts) {
  float magnitude = std::fabs(value);
  if (magnitude == 0.0f) {
    return {std::string_view(unit_texts + 2, 1), value, kept_number_kind};  // "0" for -0 too
  }
  if (magnitude == 1.0f) {
    return {std::string_view(unit_texts + (value > 0.0f), 1 + (value < 0.0f)), value,
            kept_number_kind};
  }
  std::size_t i = 0;
  while (i < texts->count && texts->magnitude[i] != magnitude) {
    ++i;
  }
  if (i == texts->count) {
    if (i == 2 || !std::isfinite(magnitude)) {
      return number_field(value);
    }
    texts->magnitude[i] = magnitude;
    texts->text[i][0] = '-';
    texts->length[i] = format_shortest_number(magnitude, texts->text[i] + 1);
    ++texts->count;
  }
  std::size_t sign = value < 0.0f ? 1 : 0;
  std::string_view text(texts->text[i] + 1 - sign, texts->length[i] + sign);
  // Copied in one chunk when it fits one, which the buffer's size allows, else byte for byte.
  static_assert(sizeof texts->text[i] >= 1 + text_chunk);
  return {text, value, text.size() <= text_chunk ? shortest_text_kind : text_field_kind};
}

void set_axis_texts(const vector3& u, const vector3& v, face_field* fields, axis_texts* texts) {
  texts->count = 0;
  fields[valve_u_axis_x] = axis_field(u.x, texts);
  fields[valve_u_axis_y] = axis_field(u.y, texts);
  fields[valve_u_axis_z] = axis_field(u.z, texts);
  fields[valve_v_axis_x] = axis_field(v.x, texts);
  fields[valve_v_axis_y] = axis_field(v.y, texts);
  fields[valve_v_axis_z] = axis_field(v.z, texts);
}

}  // namespace

std::size_t standard_face_to_valve_aligned(std::string_view face_text, char* out,
                                           alignment_result* result) {
  padded_text text;
  unset_fields<valve_field_count> room;
  face_field* fields = room.get();
  face_numbers numbers;
  if (!read_face_numbers<standard_template, standard_to_valve>(face_text, &text, fields,
                                                               &numbers)) {
    *result = alignment_unread;
    return copy_unparsed_face(face_text, out);
  }
  vector3 u;
  vector3 v;
  if (scale_lost_in_float(fields, numbers) ||
      !standard_texture_axes(compiled_face_of(numbers, 0), &u, &v)) {
    *result = alignment_invalid;
    return standard_face_to_valve(face_text, out);
  }
  axis_texts texts;
  set_axis_texts(u, v, fields, &texts);
  // A standard scale of 0 means 1; some compilers divide by a Valve 220 scale as written.
  for (std::size_t scale : {valve_xscale, valve_yscale}) {
    if (fields[scale].number == 0.0f) {
      fields[scale] = number_field(1.0f);
    }
  }
  *result = alignment_exact;
  return write_fields<valve_template, format_shortest_number>(fields, out);
}

std::size_t valve_face_to_standard_aligned(std::string_view face_text, char* out,
                                           alignment_result* result) {
  padded_text text;
  unset_fields<valve_field_count> room;
  face_field* fields = room.get();
  face_numbers numbers;
  if (!read_face_numbers<valve_template, in_place>(face_text, &text, fields, &numbers)) {
    *result = alignment_unread;
    return copy_unparsed_face(face_text, out);
  }
  const standard_texture own{fields[valve_xoff].number, fields[valve_yoff].number,
                             fields[valve_rotation].number, fields[valve_xscale].number,
                             fields[valve_yscale].number};
  standard_texture texture;
  *result = scale_lost_in_float(fields, numbers)
                ? alignment_invalid
                : fit_standard_texture(compiled_face_of(numbers, 1), own, &texture);
  if (*result == alignment_invalid) {
    return valve_face_to_standard(face_text, out);
  }
  unset_fields<standard_field_count> standard_room;
  face_field* standard = standard_room.get();
  for (std::size_t i = 0; i < standard_field_count; ++i) {
    standard[i] = fields[standard_to_valve.place[i]];
  }
  standard[standard_xoff] = written_field(fields[valve_xoff], texture.xoff);
  standard[standard_yoff] = written_field(fields[valve_yoff], texture.yoff);
  standard[standard_rotation] = written_field(fields[valve_rotation], texture.rotation);
  standard[standard_xscale] = written_field(fields[valve_xscale], texture.xscale);
  standard[standard_yscale] = written_field(fields[valve_yscale], texture.yscale);
  return write_fields<standard_template, format_shortest_number>(standard, out);
}
