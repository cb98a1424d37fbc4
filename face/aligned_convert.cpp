// The conversions that keep the alignment. A face is read twice: as the tool reads it, in single
// precision, for the line it writes, and as map compilers read it, in double precision, for the
// projection that line has to keep.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "face_fields.h"
#include "face_line.h"
#include "float_chars.h"

namespace {

int is_blank(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

int is_digit(char c) {
  return c >= '0' && c <= '9';
}

struct number_scan {
  const char* p;
  const char* end;
};

void skip_blanks(number_scan* scan) {
  while (scan->p < scan->end && is_blank(*scan->p)) {
    ++scan->p;
  }
}

// Blanks, then the byte mark.
int read_mark(number_scan* scan, char mark) {
  skip_blanks(scan);
  if (scan->p == scan->end || *scan->p != mark) {
    return 0;
  }
  ++scan->p;
  return 1;
}

// What a number's text says of its shortest float text.
enum number_form {
  short_decimal,  // at most six significant digits: the shortest text reads as the same value
  long_decimal,   // the shortest text may read as another value; the text may be copied
  other_form,     // "1e3", "inf", "0x1p3": never copied
};

// A number as compilers read it. The decimals editors write ("-12", "0.707107", "986.66666666")
// are m / 10^k with m and 10^k exact, one correctly rounded division; longer ones and other
// forms go through from_chars. The text and its form are kept for the coordinates.
struct read_number_text {
  double value;
  std::string_view text;
  number_form form;
};

// Significant digits that a float keeps through any decimal text (FLT_DIG).
constexpr int float_decimal_digits = 6;

int read_double(number_scan* scan, read_number_text* number) {
  constexpr std::uint64_t two_to_53 = std::uint64_t{1} << 53;
  static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  skip_blanks(scan);
  const char* start = scan->p;
  const char* p = start;
  int negative = p < scan->end && *p == '-';
  p += p < scan->end && (*p == '-' || *p == '+');
  std::uint64_t m = 0;
  int digits = 0;
  int decimals = 0;
  int seen = 0;
  int in_fraction = 0;
  for (; p < scan->end && (is_digit(*p) || (*p == '.' && !in_fraction)); ++p) {
    if (*p == '.') {
      in_fraction = 1;
      continue;
    }
    seen = 1;
    decimals += in_fraction;
    if (m != 0 || *p != '0') {
      m = m * 10 + static_cast<std::uint64_t>(*p - '0');
      digits += 1;
    }
    if (m >= two_to_53 || decimals > 22) {
      seen = 0;  // beyond the exact division
      break;
    }
  }
  char next = p < scan->end ? static_cast<char>(*p | 0x20) : ' ';
  if (seen && next != 'e' && next != 'x') {
    double magnitude = static_cast<double>(m) / powers[decimals];
    *number = {negative ? -magnitude : magnitude,
               std::string_view(start, static_cast<std::size_t>(p - start)),
               digits <= float_decimal_digits ? short_decimal : long_decimal};
    scan->p = p;
    return 1;
  }
  double value = 0.0;
  std::from_chars_result read = read_double_chars(start, scan->end, &value);
  if (read.ec != std::errc()) {
    return 0;
  }
  std::string_view text(start, static_cast<std::size_t>(read.ptr - start));
  int decimal = text.find_first_not_of("-0123456789.") == std::string_view::npos;
  *number = {value, text, decimal ? long_decimal : other_form};
  scan->p = read.ptr;
  return 1;
}

// Reads the number for the field at place into numbers, and the coordinates' texts into points.
// The number must be the one the tool's own reader took for that field.
int read_field_number(number_scan* scan, const face_field* fields, std::size_t place,
                      face_numbers* numbers, read_number_text* points) {
  read_number_text number;
  if (!read_double(scan, &number) || static_cast<float>(number.value) != fields[place].number) {
    return 0;
  }
  numbers->value[place] = number.value;
  if (place < 9) {
    points[place] = number;
  }
  return 1;
}

// The places of a layout's numbers beyond the points, in the Valve 220 fields.
constexpr std::size_t valve_places[] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
constexpr std::size_t standard_places[] = {xoff_place, yoff_place, rotation_place, xscale_place,
                                           yscale_place};

// The numbers of a face text that the tool's reader took into fields (at their Valve 220
// places), read again as compilers read them. Returns 0 when the text spells a number that this
// reading takes otherwise.
int read_face_numbers(std::string_view face_text, int is_valve, const face_field* fields,
                      face_numbers* numbers, read_number_text* points) {
  number_scan scan{face_text.data(), face_text.data() + face_text.size()};
  for (std::size_t point = 0; point < 9; point += 3) {
    if (!(read_mark(&scan, '(') && read_field_number(&scan, fields, point, numbers, points) &&
          read_field_number(&scan, fields, point + 1, numbers, points) &&
          read_field_number(&scan, fields, point + 2, numbers, points) && read_mark(&scan, ')'))) {
      return 0;
    }
  }
  skip_blanks(&scan);
  while (scan.p < scan.end && !is_blank(*scan.p)) {
    ++scan.p;  // the texture name
  }
  const std::size_t* places = is_valve ? valve_places : standard_places;
  std::size_t count = is_valve ? std::size(valve_places) : std::size(standard_places);
  for (std::size_t i = 0; i < count; ++i) {
    // "[ ux uy uz xoff ] [ vx vy vz yoff ]": the brackets around places 10 to 17.
    if (is_valve && (i == 0 || i == 4) && !read_mark(&scan, '[')) {
      return 0;
    }
    if (!read_field_number(&scan, fields, places[i], numbers, points)) {
      return 0;
    }
    if (is_valve && (i == 3 || i == 7) && !read_mark(&scan, ']')) {
      return 0;
    }
  }
  return 1;
}

// The places of every number of a layout, in the Valve 220 fields.
constexpr std::size_t valve_number_places[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,
                                               11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
constexpr std::size_t standard_number_places[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 13, 17, 18, 19, 20};

// A coordinate as the written line will carry it: its shortest text, unless that reads as
// another value than the face text's own, which is then copied as written. A coordinate that is
// not finite is written as "inf" or "nan", whatever the text said.
void settle_coordinate(const read_number_text& point, face_field* field, double* value) {
  if (!std::isfinite(field->number)) {
    *value = static_cast<double>(field->number);
    return;
  }
  double written = text_value(field->number);
  if (point.form == other_form || written == point.value) {
    *value = written;
  } else {
    *field = text_field(point.text);
  }
}

// The numbers of the face at their Valve 220 places as compilers will see them: the face text's
// own, but for the coordinates, which are those of the line written (settle_coordinate). exacts
// holds the plain reading's values, or is null.
face_numbers compiled_numbers(std::string_view face_text, int is_valve, face_field* fields,
                              const double* exacts) {
  face_numbers numbers;
  const std::size_t* places = is_valve ? valve_number_places : standard_number_places;
  std::size_t count = is_valve ? std::size(valve_number_places) : std::size(standard_number_places);
  // The plain reading's values: short decimals, which are finite, and whole numbers of up to
  // seven digits, whose text is their shortest text. Only the coordinates written as decimals
  // are checked.
  if (exacts != nullptr) {
    std::memcpy(numbers.value, exacts, sizeof numbers.value);
    for (std::size_t i = 0; i < 9; ++i) {
      if (fields[i].kind == number_field_kind) {
        settle_coordinate({exacts[i], fields[i].text, long_decimal}, &fields[i], &numbers.value[i]);
      }
    }
    return numbers;
  }
  read_number_text points[9];
  if (!read_face_numbers(face_text, is_valve, fields, &numbers, points)) {
    for (std::size_t i = 0; i < count; ++i) {
      numbers.value[places[i]] = text_value(fields[places[i]].number);
    }
    return numbers;
  }
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t place = places[i];
    if (place < 9 &&
        (points[place].form != short_decimal || !std::isfinite(fields[place].number))) {
      settle_coordinate(points[place], &fields[place], &numbers.value[place]);
    } else if (!std::isfinite(fields[place].number)) {
      numbers.value[place] = static_cast<double>(fields[place].number);  // "inf" or "nan"
    }
  }
  return numbers;
}

// A number of the converted line: the field as read when the value is its own and its text is
// its shortest text, which is then copied, else the value written anew.
face_field written_field(const face_field& read, float value) {
  int copied = (read.kind == kept_number_kind || read.kind == shortest_text_kind) &&
               read.number == value;  // "0" for -0 too, as it is written
  return copied ? read : number_field(value);
}

}  // namespace

std::size_t standard_face_to_valve_aligned(std::string_view face_text, char* out,
                                           alignment_result* result) {
  padded_text text;
  face_field fields[valve_field_count];
  double exacts[valve_field_count];
  const double* plain_values = exacts;
  if (!read_plain_face<standard_template, standard_to_valve, 2>(face_text, &text, fields, exacts)) {
    plain_values = nullptr;
    standard_face face;
    if (!read_standard_face(face_text, &face)) {
      *result = alignment_unread;
      return copy_unparsed_face(face_text, out);
    }
    valve_face valve{face.p1, face.p2,   face.p3,       face.texture, {},          face.xoff,
                     {},      face.yoff, face.rotation, face.xscale,  face.yscale, face.trailing};
    fill_valve_fields(valve, fields);
  }
  face_numbers numbers = compiled_numbers(face_text, 0, fields, plain_values);
  vector3 u;
  vector3 v;
  if (!standard_texture_axes(numbers, &u, &v)) {
    *result = alignment_invalid;
    return standard_face_to_valve(face_text, out);
  }
  set_axis_fields(u, v, fields);
  // A standard scale of 0 means 1; some compilers divide by a Valve 220 scale as written.
  for (std::size_t scale : {xscale_place, yscale_place}) {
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
  face_field fields[valve_field_count];
  double exacts[valve_field_count];
  const double* plain_values = exacts;
  if (!read_plain_face<valve_template, valve_in_place, 2>(face_text, &text, fields, exacts)) {
    valve_face face;
    if (!read_valve_face(face_text, &face)) {
      *result = alignment_unread;
      return copy_unparsed_face(face_text, out);
    }
    plain_values = nullptr;
    fill_valve_fields(face, fields);
  }
  face_numbers numbers = compiled_numbers(face_text, 1, fields, plain_values);
  const standard_texture own{fields[xoff_place].number, fields[yoff_place].number,
                             fields[rotation_place].number, fields[xscale_place].number,
                             fields[yscale_place].number};
  standard_texture texture;
  *result = fit_standard_texture(numbers, own, &texture);
  if (*result == alignment_invalid) {
    return valve_face_to_standard(face_text, out);
  }
  const face_field standard[standard_field_count] = {
      fields[0],
      fields[1],
      fields[2],
      fields[3],
      fields[4],
      fields[5],
      fields[6],
      fields[7],
      fields[8],
      fields[9],
      written_field(fields[xoff_place], texture.xoff),
      written_field(fields[yoff_place], texture.yoff),
      written_field(fields[rotation_place], texture.rotation),
      written_field(fields[xscale_place], texture.xscale),
      written_field(fields[yscale_place], texture.yscale),
      fields[21],
  };
  return write_fields<standard_template, format_shortest_number>(standard, out);
}
