// The one-pass reader of plain face texts: the fast path of every conversion. A plain face text
// is the text of a face in exactly the form write_fields gives its layout: single blanks, a
// trailing part or none. Most editors write their maps so. A plain text reads to the same fields
// as read_face_fields gives it; any other text is left to that reader.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "digit_words.h"
#include "face_fields.h"
#include "face_line.h"

// What a plain reading takes from each number.
enum plain_reading {
  // The value only of a number that is not kept: a kept number is written as its text. For the
  // conversion that only moves fields.
  values_unless_kept,
  every_value,  // for the conversion that derives the axes from the points
  // Every value, and the double compilers read from the text (exacts); a number out of the common
  // forms ends the plain reading. For the conversions that keep the alignment.
  exact_values,
  // Every value of the numbers that face_texture_moves compares (the points, the rotation and the
  // axes), the others' as values_unless_kept; for a Valve 220 text read at the standard positions
  // with its axes kept after them (valve_to_standard_keeping_axes), as the plain conversion to
  // standard reads it to count the faces whose texture it moves.
  values_to_compare,
};

// How a plain reading reads the number it puts at place.
constexpr plain_reading reading_at(plain_reading reading, std::size_t place) {
  if (reading != values_to_compare) {
    return reading;
  }
  int compared = is_coordinate(place) || place == standard_rotation || place >= kept_u_axis_x;
  return compared ? values_to_compare : values_unless_kept;
}

// A plain text is read in one pass from a copy followed by plain_padding line feeds, which end
// every digit run and every name at the end without a bound check, and leave room for reading
// whole words.
constexpr std::size_t plain_padding = 32;
static_assert(plain_padding >= text_chunk);

// A text of the padded copy.
constexpr face_field padded_text_field(std::string_view text) {
  return {text, 0.0f, padded_text_kind};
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
template <plain_reading reading>
const char* read_unusual_number_into(const char* p, const char* end, face_field* field) {
  if constexpr (reading == exact_values) {
    return nullptr;
  }
  return read_unusual_plain_number(p, end, field);
}

// The number at p, its sign read, as read_number reads it: length bytes of sign and digits,
// first_digit the byte after the sign, and mantissa the value of the digits. Whole numbers of up
// to seven digits and decimals of up to seven digits each side of the point take one word a side.
// A whole number's value is exact; a decimal's is one correctly rounded division of exact floats
// when its digits make at most 2^24, else divide_to_float's. Whatever follows the number is the
// next step's to check. With exact_values, *exact also gets the value in double precision, as map
// compilers read the text, and the field its text; a number out of the common forms then ends the
// plain reading.
template <plain_reading reading>
[[gnu::always_inline]] inline const char* read_plain_number_from(const char* p, int negative,
                                                                 int length, char first_digit,
                                                                 std::uint64_t mantissa,
                                                                 const char* end, face_field* field,
                                                                 double* exact) {
  const char* after = p + length;
  int integer_digits = length - negative;
  int zero_leads = first_digit == '0';
  if (*after != '.') {
    if (integer_digits == 0 || integer_digits == 8) {
      return read_unusual_number_into<reading>(p, end, field);
    }
    // Below 10^7: the text is the number text unless a zero leads a text of two bytes or more
    // ("064", "-0"): a zero alone is its own text.
    int keeps_text = !zero_leads | (after - p == 1);
    *field = {std::string_view(p, static_cast<std::size_t>(after - p)),
              with_sign(static_cast<float>(static_cast<std::int32_t>(mantissa)), negative),
              keeps_text ? kept_number_kind : number_field_kind};
    if constexpr (reading == exact_values) {
      *exact = static_cast<double>(field->number);
    }
    return after;
  }
  std::uint64_t fraction_word = load_word(after + 1);
  int decimals = count_leading_digits(fraction_word);
  mantissa = mantissa * powers_of_ten[decimals] + digits_value(fraction_word, decimals);
  if (integer_digits == 8 || decimals == 8 || integer_digits + decimals == 0) {
    return read_unusual_number_into<reading>(p, end, field);
  }
  float magnitude;
  const char* number_end = after + 1 + decimals;
  if constexpr (reading == exact_values) {
    // The double quotient, of numbers both exact below 10^14 and 10^8, is the value compilers
    // read; the float follows from it as divide_to_float takes it.
    if (!divide_to_float(mantissa, decimals, &magnitude)) {
      return read_unusual_number_into<reading>(p, end, field);
    }
    double value = static_cast<double>(mantissa) / exact_double_powers_of_ten[decimals];
    *exact = negative ? -value : value;
    // Six significant digits at most, which no other text of six or fewer reads as (FLT_DIG),
    // written as the shortest text writes them: no zero leads or ends the digits.
    int is_shortest = (mantissa < 1000000) & (decimals > 0) & (number_end[-1] != '0') &
                      (integer_digits > 0) & (!zero_leads | (integer_digits == 1));
    *field = {std::string_view(p, static_cast<std::size_t>(number_end - p)),
              with_sign(magnitude, negative), is_shortest ? shortest_text_kind : number_field_kind};
    return number_end;
  }
  if (mantissa <= max_exact_mantissa) {
    magnitude =
        static_cast<float>(static_cast<std::int32_t>(mantissa)) / exact_powers_of_ten[decimals];
  } else if (!divide_to_float(mantissa, decimals, &magnitude)) {
    // "1234567.0625": on a halfway point
    return read_unusual_number_into<reading>(p, end, field);
  }
  *field = number_field(with_sign(magnitude, negative));
  return number_end;
}

// A number whose sign and digits fill the first word ("-1234567", "12345678"): read from its
// first digit on, out of line.
template <plain_reading reading>
[[gnu::noinline]] const char* read_long_plain_number(const char* p, const char* end,
                                                     face_field* field, double* exact) {
  int negative = *p == '-';
  std::uint64_t integer_word = load_word(p + negative);
  int integer_digits = count_leading_digits(integer_word);
  return read_plain_number_from<reading>(p, negative, negative + integer_digits, p[negative],
                                         digits_value(integer_word, integer_digits), end, field,
                                         exact);
}

// The number at p, as read_number reads it (read_plain_number_from). Its sign and digits are
// counted in the word at p, so that where it ends follows from one load, on which alone the next
// number's start waits.
template <plain_reading reading>
[[gnu::always_inline]] inline const char* read_plain_number_into(const char* p, const char* end,
                                                                 face_field* field, double* exact) {
  std::uint64_t word = load_word(p);
  int negative = static_cast<char>(word) == '-';
  int length = count_sign_and_digits(word, negative);
  if (length == 8) [[unlikely]] {
    return read_long_plain_number<reading>(p, end, field, exact);
  }
  // The digits, all in the word, from its first byte or its second.
  std::uint64_t digit_word = word >> (8 * negative);
  return read_plain_number_from<reading>(p, negative, length, static_cast<char>(digit_word),
                                         digits_value(digit_word, length - negative), end, field,
                                         exact);
}

inline const char* read_plain_number(const char* p, const char* end, face_field* field) {
  return read_plain_number_into<every_value>(p, end, field, nullptr);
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

// read_plain_number for a number whose sign and digits are counted: negative and length as
// read_plain_number_into finds them, digit_word the word from the first digit on. Out of line,
// for the numbers that read_plain_number_unless_kept does not keep.
[[gnu::noinline]] inline const char* read_counted_plain_number(const char* p, int negative,
                                                               int length, std::uint64_t digit_word,
                                                               const char* end, face_field* field) {
  if (length == 8) {
    return read_long_plain_number<every_value>(p, end, field, nullptr);
  }
  return read_plain_number_from<every_value>(p, negative, length, static_cast<char>(digit_word),
                                             digits_value(digit_word, length - negative), end,
                                             field, nullptr);
}

// read_plain_number for a number whose value is needed only when it is not kept, since a kept
// number is written as its text: the points and offsets of a Valve 220 line. With valued, a kept
// number's value is set too, from the digits counted, as read_plain_number sets it.
template <int valued>
[[gnu::always_inline]] inline const char* read_plain_number_unless_kept(const char* p,
                                                                        const char* end,
                                                                        face_field* field) {
  std::uint64_t word = load_word(p);
  int negative = static_cast<char>(word) == '-';
  int length = count_sign_and_digits(word, negative);
  std::uint64_t digit_word = word >> (8 * negative);
  const char* after = p + length;
  // Decimals, numbers that the word may not hold whole, and whole numbers written anew ("064",
  // "-0": a zero leads a text of two bytes or more).
  if ((*after == '.') | (length == negative) | (length == 8) |
      ((static_cast<char>(digit_word) == '0') & (length > 1))) {
    return read_counted_plain_number(p, negative, length, digit_word, end, field);
  }
  field->text = std::string_view(p, static_cast<std::size_t>(length));
  field->kind = kept_number_kind;
  if constexpr (valued) {
    std::uint64_t magnitude = digits_value(digit_word, length - negative);
    field->number = with_sign(static_cast<float>(static_cast<std::int32_t>(magnitude)), negative);
  }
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

// Literal run i of layout at p, compared as one word, then field i, into *field unless the field
// is dropped. Returns the field's end, or nullptr when the text is not plain there.
template <const line_template& layout, std::size_t i, int dropped, plain_reading reading>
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
  } else if constexpr (reading == exact_values) {
    return read_plain_number_into<exact_values>(p, end, field, exact);
  } else if constexpr (reading == every_value) {
    return read_plain_number_into<every_value>(p, end, field, nullptr);
  } else {
    return read_plain_number_unless_kept<reading == values_to_compare>(p, end, field);
  }
}

// The trailing part after the last number at p: none, or a single blank and then every byte up to
// a line feed, as the general reader takes it. Returns 0 for anything else ("1e", a second blank,
// a tab).
inline int read_plain_rest(const char* p, const char* end, face_field* field) {
  std::string_view rest;
  if (p != end) {
    if (*p != ' ' || (p + 1 != end && is_white(p[1]))) {
      return 0;
    }
    ++p;
    const char* stop = find_in_padded_text<line_feeds>(p);
    rest = std::string_view(p, static_cast<std::size_t>(stop - p));
  }
  *field = padded_text_field(rest);
  return 1;
}

template <const line_template& layout, const field_placement& placement, plain_reading reading,
          std::size_t... i>
int read_all_plain_fields(const char* p, const char* end, face_field* fields, double* exacts,
                          std::index_sequence<i...>) {
  // Each step stops at the first byte that is not its own, so p never passes the end.
  return ((p = read_plain_field<layout, i, placement.place[i] == dropped_field,
                                reading_at(reading, placement.place[i])>(
               p, end, placement.place[i] == dropped_field ? nullptr : &fields[placement.place[i]],
               reading == exact_values ? exacts + placement.place[i] : nullptr)) &&
          ...) &&
         read_plain_rest(p, end, &fields[placement.place[layout.field_count - 1]]);
}

// Reads a plain face text of layout, size bytes at text followed by its padding, with placement
// (read_face_fields). A kept number's value is set unless reading is values_unless_kept, or is
// values_to_compare and the number is not one that face_texture_moves compares. With
// exact_values, exacts[placement.place[i]] gets each number as compilers read it
// (read_plain_number_into), and a text is plain only when each of its numbers is in the common
// forms. Returns 1 when the text is plain, else 0.
template <const line_template& layout, const field_placement& placement, plain_reading reading>
int read_plain_fields(const char* text, std::size_t size, face_field* fields,
                      double* exacts = nullptr) {
  return read_all_plain_fields<layout, placement, reading>(
      text, text + size, fields, exacts, std::make_index_sequence<layout.field_count - 1>());
}

// The face text copied, with the padding a plain reading needs after it.
struct padded_text {
  char bytes[max_face_text + plain_padding];
  std::size_t size;
};

// Copies face_text into *text and reads it as a plain text of layout into fields placed so.
// Returns 0 when the text is no plain text, or too long to be one.
template <const line_template& layout, const field_placement& placement, plain_reading reading>
int read_plain_face(std::string_view face_text, padded_text* text, face_field* fields,
                    double* exacts = nullptr) {
  if (face_text.size() > max_face_text) {
    return 0;
  }
  std::memcpy(text->bytes, face_text.data(), face_text.size());
  std::memset(text->bytes + face_text.size(), '\n', plain_padding);
  text->size = face_text.size();
  return read_plain_fields<layout, placement, reading>(text->bytes, text->size, fields, exacts);
}
