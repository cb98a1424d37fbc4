// The fields of a face line, as the line templates of the two layouts see them: the writer both
// layouts share, and the one-pass reader of plain face texts. What face/ offers the tool is in
// face_line.h; this is what its sources share among themselves.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "digit_words.h"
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
constexpr std::size_t standard_field_count = 16;
constexpr std::size_t valve_field_count = 22;
static_assert(standard_template.field_count == standard_field_count);
static_assert(valve_template.field_count == valve_field_count);

// A padded text is copied text_chunk bytes at a time.
constexpr std::size_t text_chunk = 16;

// A whole literal run, format_number's eight-byte digit stores and a padded text's last chunk
// may reach up to text_chunk bytes past the line's end: the buffer has room for that beyond the
// longest line.
static_assert(max_literal <= text_chunk);
static_assert(max_face_text + 21 * max_shortest_text + max_template_bytes + text_chunk <=
              output_buffer_size);

// The texture axes of the plane through p1, p2 and p3, as standard_face_to_valve states them:
// u_axis along the first edge, v_axis at a right angle to it in the plane.
void derive_texture_axes(const vector3& p1, const vector3& p2, const vector3& p3, vector3* u,
                         vector3* v);

// ---- Writing

// The fields of a face as write_fields takes them, every number to be written anew.
void fill_standard_fields(const standard_face& face, face_field* fields);
void fill_valve_fields(const valve_face& face, face_field* fields);

// How the numbers of a written line are spelled: format_number, or format_shortest_number in a
// line that keeps the alignment.
using number_format = std::size_t (*)(float value, char* text);

// Literal run i of layout, then field i. Each literal run is stored as a whole word, whose tail
// the field overwrites.
template <const line_template& layout, number_format format, std::size_t i>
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

template <const line_template& layout, number_format format, std::size_t... i>
std::size_t write_all_fields(const face_field* fields, char* out, std::index_sequence<i...>) {
  char* o = out;
  ((o = write_field<layout, format, i>(o, fields[i])), ...);
  constexpr std::size_t last = layout.field_count;
  std::memcpy(o, &layout.literal[last], max_literal);
  o += layout.literal_length[last];
  *o = '\0';
  return static_cast<std::size_t>(o - out);
}

// Writes a face line of layout into out (output_buffer_size bytes), field i of the template taking
// fields[i], each number spelled by format; returns the length and zero-terminates.
template <const line_template& layout, number_format format = format_number>
std::size_t write_fields(const face_field* fields, char* out) {
  return write_all_fields<layout, format>(fields, out,
                                          std::make_index_sequence<layout.field_count>());
}

// ---- Reading plain face texts
//
// A plain face text is the text of a face in exactly the form write_fields gives its layout:
// single blanks, a trailing part or none. Most editors write their maps so. It is read in one pass
// from a copy followed by plain_padding line feeds, which end every digit run and every name at
// the end without a bound check, and leave room for reading whole words. A plain text reads to
// the same fields as the general reader gives it; any other text is left to that reader.
constexpr std::size_t plain_padding = 32;
static_assert(plain_padding >= text_chunk);

// A text of the padded copy.
constexpr face_field padded_text_field(std::string_view text) {
  return {text, 0.0f, padded_text_kind};
}

inline int is_white_byte(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');  // tab, line feed, vertical tab, form feed, CR
}

// A number that is neither a short whole number nor a short decimal ("+1", "1e-05", "12345678",
// "nan", "."): read by read_number, out of line.
[[gnu::noinline]] inline const char* read_unusual_plain_number(const char* p, const char* end,
                                                               face_field* field) {
  float value = 0.0f;
  const char* after = read_number(p, end, &value);
  *field = number_field(value);
  return after;
}

// A number out of the common forms: read by read_unusual_plain_number, or, when its exact value
// is asked for, left to the general reader, which reads such a text again as compilers do.
template <int exactly>
const char* read_unusual_number_into(const char* p, const char* end, face_field* field) {
  if constexpr (exactly) {
    return nullptr;
  }
  return read_unusual_plain_number(p, end, field);
}

// The number at p, as read_number reads it: whole numbers of up to seven digits and decimals of
// up to seven digits each side of the point take one word a side. A whole number's value is
// exact; a decimal's is one correctly rounded division of exact floats when its digits make at
// most 2^24, else divide_to_float's. Whatever follows the number is the next step's to check.
// With exactly, *exact also gets the value in double precision, as map compilers read the text,
// and the field its text; a number out of the common forms then ends the plain reading.
template <int exactly>
[[gnu::always_inline]] inline const char* read_plain_number_into(const char* p, const char* end,
                                                                 face_field* field, double* exact) {
  int negative = *p == '-';
  const char* s = p + negative;
  std::uint64_t integer_word = load_word(s);
  int integer_digits = count_leading_digits(integer_word);
  std::uint64_t mantissa = digits_value(integer_word, integer_digits);
  const char* after = s + integer_digits;
  if (*after != '.') {
    if (integer_digits == 0 || integer_digits == 8) {
      return read_unusual_number_into<exactly>(p, end, field);
    }
    // Below 10^7: the text is the number text unless a zero leads or it is "-0".
    int keeps_text = ((*s != '0') | (integer_digits == 1)) & !(negative & (mantissa == 0));
    *field = {std::string_view(p, static_cast<std::size_t>(after - p)),
              with_sign(static_cast<float>(static_cast<std::int32_t>(mantissa)), negative),
              keeps_text ? kept_number_kind : number_field_kind};
    if constexpr (exactly) {
      *exact = static_cast<double>(field->number);
    }
    return after;
  }
  std::uint64_t fraction_word = load_word(after + 1);
  int decimals = count_leading_digits(fraction_word);
  mantissa = mantissa * powers_of_ten[decimals] + digits_value(fraction_word, decimals);
  if (integer_digits == 8 || decimals == 8 || integer_digits + decimals == 0) {
    return read_unusual_number_into<exactly>(p, end, field);
  }
  float magnitude;
  const char* number_end = after + 1 + decimals;
  if constexpr (exactly) {
    // The double quotient, of numbers both exact below 10^14 and 10^8, is the value compilers
    // read; the float follows from it as divide_to_float takes it.
    if (!divide_to_float(mantissa, decimals, &magnitude)) {
      return read_unusual_number_into<exactly>(p, end, field);
    }
    double value = static_cast<double>(mantissa) / exact_double_powers_of_ten[decimals];
    *exact = negative ? -value : value;
    // Six significant digits at most, which no other text of six or fewer reads as (FLT_DIG),
    // written as the shortest text writes them: no zero leads or ends the digits.
    int is_shortest = (mantissa < 1000000) & (decimals > 0) & (number_end[-1] != '0') &
                      (integer_digits > 0) & ((*s != '0') | (integer_digits == 1));
    *field = {std::string_view(p, static_cast<std::size_t>(number_end - p)),
              with_sign(magnitude, negative), is_shortest ? shortest_text_kind : number_field_kind};
    return number_end;
  }
  if (mantissa <= max_exact_mantissa) {
    magnitude =
        static_cast<float>(static_cast<std::int32_t>(mantissa)) / exact_powers_of_ten[decimals];
  } else if (!divide_to_float(mantissa, decimals, &magnitude)) {
    // "1234567.0625": on a halfway point
    return read_unusual_number_into<exactly>(p, end, field);
  }
  *field = number_field(with_sign(magnitude, negative));
  return number_end;
}

inline const char* read_plain_number(const char* p, const char* end, face_field* field) {
  return read_plain_number_into<0>(p, end, field, nullptr);
}

// The first byte from p on that bytes_found marks in its word: the padding's line feeds end the
// search at the text's end at the latest.
template <std::uint64_t (*bytes_found)(std::uint64_t)>
const char* find_in_padded_text(const char* p) {
  std::uint64_t found;
  while ((found = bytes_found(load_word(p))) == 0) {
    p += 8;
  }
  return p + std::countr_zero(found) / 8;
}

inline std::uint64_t line_feeds(std::uint64_t word) {
  return bytes_equal_to(word, '\n');
}

// read_plain_number for a number whose value is needed only when it is not kept, since a kept
// number is written as its text: the points and offsets of a Valve 220 line.
inline const char* read_plain_number_unless_kept(const char* p, const char* end,
                                                 face_field* field) {
  int negative = *p == '-';
  const char* s = p + negative;
  int digits = count_leading_digits(load_word(s));
  const char* after = s + digits;
  // Decimals, numbers beyond a word, and whole numbers written anew ("064", "-0").
  int zero_leads = *s == '0';
  if ((*after == '.') | (digits == 0) | (digits == 8) | (zero_leads & ((digits > 1) | negative))) {
    return read_plain_number(p, end, field);
  }
  field->text = std::string_view(p, static_cast<std::size_t>(after - p));
  field->kind = kept_number_kind;
  return after;
}

// The texture name: the bytes up to the next white space, at least one.
inline const char* read_plain_word(const char* p, face_field* field) {
  const char* q = find_in_padded_text<white_bytes>(p);
  *field = padded_text_field(std::string_view(p, static_cast<std::size_t>(q - p)));
  return q != p ? q : nullptr;
}

// A number that the reading drops: where read_plain_number would end, without its value. A run
// of eight digits or more seems to end with its first word, where the blank that must follow is
// then missing, and the general reader takes the text.
inline const char* skip_plain_number(const char* p, const char* end) {
  const char* s = p + (*p == '-');
  int integer_digits = count_leading_digits(load_word(s));
  const char* after = s + integer_digits;
  int decimals = 0;
  if (*after == '.') {
    decimals = count_leading_digits(load_word(after + 1));
    after += 1 + decimals;
  }
  if (integer_digits + decimals == 0) {
    face_field unused;
    return read_unusual_plain_number(p, end, &unused);  // "+1", "nan", or no number at all
  }
  return after;
}

// The place of a field that the reading checks and drops: the axes of a Valve 220 line.
constexpr std::size_t dropped_field = max_fields;

// Literal run i of layout at p, compared as one word, then field i, into *field unless the field
// is dropped. Returns the field's end, or nullptr when the text is not plain there.
template <const line_template& layout, std::size_t i, int dropped, int valued>
const char* read_plain_field(const char* p, const char* end, face_field* field, double* exact) {
  constexpr std::size_t length = layout.literal_length[i];
  static_assert(length > 0 && length < max_literal);
  constexpr std::uint64_t mask = (std::uint64_t{1} << (8 * length)) - 1;
  if (((load_word(p) ^ layout.literal[i]) & mask) != 0) {
    return nullptr;
  }
  p += length;
  if constexpr (layout.field_is_text[i]) {
    static_assert(!dropped);
    return read_plain_word(p, field);
  } else if constexpr (dropped) {
    return skip_plain_number(p, end);
  } else if constexpr (valued == 2) {
    return read_plain_number_into<1>(p, end, field, exact);
  } else if constexpr (valued) {
    return read_plain_number(p, end, field);
  } else {
    return read_plain_number_unless_kept(p, end, field);
  }
}

// The trailing part after the last number at p: none, or a single blank and then every byte up to
// a line feed, as the general reader takes it. Returns 0 for anything else ("1e", a second blank,
// a tab).
inline int read_plain_rest(const char* p, const char* end, face_field* field) {
  std::string_view rest;
  if (p != end) {
    if (*p != ' ' || (p + 1 != end && is_white_byte(p[1]))) {
      return 0;
    }
    ++p;
    const char* stop = find_in_padded_text<line_feeds>(p);
    rest = std::string_view(p, static_cast<std::size_t>(stop - p));
  }
  *field = padded_text_field(rest);
  return 1;
}

template <const line_template& layout, const std::size_t* placement, int valued, std::size_t... i>
int read_all_plain_fields(const char* p, const char* end, face_field* fields, double* exacts,
                          std::index_sequence<i...>) {
  // Each step stops at the first byte that is not its own, so p never passes the end.
  return ((p = read_plain_field<layout, i, placement[i] == dropped_field, valued>(
               p, end, placement[i] == dropped_field ? nullptr : &fields[placement[i]],
               valued == 2 ? exacts + placement[i] : nullptr)) &&
          ...) &&
         read_plain_rest(p, end, &fields[placement[layout.field_count - 1]]);
}

// Reads a plain face text of layout, size bytes at text followed by its padding. Field i goes to
// fields[placement[i]], or nowhere when that is dropped_field: the conversions read each field
// where the other layout writes it. A kept number's value is set only when valued is 1 or 2: the
// conversion that derives axes needs the points'. With valued 2, exacts[placement[i]] gets each
// number as compilers read it (read_plain_number_into), and a text is plain only when each of its
// numbers is in the common forms. Returns 1 when the text is plain, else 0.
template <const line_template& layout, const std::size_t* placement, int valued>
int read_plain_fields(const char* text, std::size_t size, face_field* fields,
                      double* exacts = nullptr) {
  return read_all_plain_fields<layout, placement, valued>(
      text, text + size, fields, exacts, std::make_index_sequence<layout.field_count - 1>());
}

// ---- What the conversions share

// The axes of a Valve 220 line's fields: "[ ux uy uz xoff ] [ vx vy vz yoff ]" around the
// offsets.
inline void set_axis_fields(const vector3& u, const vector3& v, face_field* fields) {
  fields[10] = number_field(u.x);
  fields[11] = number_field(u.y);
  fields[12] = number_field(u.z);
  fields[14] = number_field(v.x);
  fields[15] = number_field(v.y);
  fields[16] = number_field(v.z);
}

// The face text copied, with the padding a plain reading needs after it.
struct padded_text {
  char bytes[max_face_text + plain_padding];
  std::size_t size;
};

// A plain Valve 220 text read with every field in its place.
inline constexpr std::size_t valve_in_place[valve_field_count] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
};

// Where the fields of a plain text go in the fields of the other layout: the points and the name
// stay; a Valve 220 line's axes are dropped, its offsets follow the name, and so on.
// clang-format off
inline constexpr std::size_t valve_to_standard[valve_field_count] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9,                     // the points and the name
    dropped_field, dropped_field, dropped_field, 10,  // u_axis, xoff
    dropped_field, dropped_field, dropped_field, 11,  // v_axis, yoff
    12, 13, 14, 15,                                   // rotation, scales, trailing part
};
// clang-format on
inline constexpr std::size_t standard_to_valve[standard_field_count] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 17, 18, 19, 20, 21,
};

// Copies face_text into *text and reads it as a plain text of layout into fields placed so.
// Returns 0 when the text is no plain text, or too long to be one.
template <const line_template& layout, const std::size_t* placement, int valued>
int read_plain_face(std::string_view face_text, padded_text* text, face_field* fields,
                    double* exacts = nullptr) {
  if (face_text.size() > max_face_text) {
    return 0;
  }
  std::memcpy(text->bytes, face_text.data(), face_text.size());
  std::memset(text->bytes + face_text.size(), '\n', plain_padding);
  text->size = face_text.size();
  return read_plain_fields<layout, placement, valued>(text->bytes, text->size, fields, exacts);
}
