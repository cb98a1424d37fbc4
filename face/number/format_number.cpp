// The fixed writer: format_number, the number text of a float, as an integer or with three
// decimals.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "digit_words.h"
#include "float_chars.h"
#include "number_parts.h"
#include "number_text.h"

namespace {

// Values within this of an integer are written as the integer; the bound itself is not.
constexpr float integer_tolerance = 0.0001f;
// From here on every float is an integer.
constexpr float two_to_23 = 8388608.0f;

// The eight decimal digits of value (below 10^8), one a byte, the leading digit in the word's
// first byte: the value is split in two halves of four digits, each half in two pairs, each
// pair in two digits, all halves and pairs at once. Dividing by 100 and by 10 is done as a
// multiplication and a shift that are exact below 10^4 and 10^2.
std::uint64_t split_eight_digits(std::uint32_t value) {
  std::uint64_t halves = value / 10000 | static_cast<std::uint64_t>(value % 10000) << 32;
  std::uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007f0000007fu;
  std::uint64_t pairs = (halves - 100 * hundreds) << 16 | hundreds;
  std::uint64_t tens = ((pairs * 103) >> 10) & 0x000f000f000f000fu;
  return (pairs - 10 * tens) << 8 | tens;
}

// The same for a value below 10^4, in the low four bytes: the coordinates and offsets of most maps.
std::uint32_t split_four_digits(std::uint32_t value) {
  std::uint32_t pairs = value % 100 << 16 | value / 100;
  std::uint32_t tens = ((pairs * 103) >> 10) & 0x000f000fu;
  return (pairs - 10 * tens) << 8 | tens;
}

}  // namespace

// Writes the decimal digits of value (below 10^8) at out and returns their end. One word of eight
// bytes is stored whatever the count, the digits first and zero bytes after them, so that
// neither the count nor the copy needs a branch; the one branch, on four digits or more, goes
// the same way for nearly every number of a map.
char* write_digits(std::uint32_t value, char* out) {
  std::uint64_t digits;
  std::uint64_t text;
  int width;
  if (value < 10000) {
    digits = split_four_digits(value);
    text = digits + 0x30303030u;
    width = 4;
  } else {
    digits = split_eight_digits(value);
    text = digits + every_byte('0');
    width = 8;
  }
  // The top bit keeps the last digit of 0, and tells the compiler that the word is never zero.
  int leading_zeros = std::countr_zero(digits | std::uint64_t{1} << (8 * width - 1)) / 8;
  text >>= 8 * leading_zeros;
  std::memcpy(out, &text, sizeof text);
  return out + (width - leading_zeros);
}

namespace {

// "-3", "0", "8388608": the values the fast branch of format_number rounds to. The sign is
// stored and then kept or written over, again without a branch.
std::size_t format_small_integer(std::int32_t value, char* text) {
  text[0] = '-';
  char* out = text + (value < 0);
  std::uint32_t magnitude = static_cast<std::uint32_t>(value < 0 ? -value : value);
  if (magnitude < 10) {
    *out = static_cast<char>('0' + magnitude);  // the axes of most faces: 0, 1 and -1
    return static_cast<std::size_t>(out + 1 - text);
  }
  return static_cast<std::size_t>(write_digits(magnitude, out) - text);
}

// An integral float as its exact decimal integer.
std::size_t format_integer(float rounded, char* text) {
  if (rounded == 0.0f) {
    text[0] = '0';
    return 1;
  }
  constexpr float two_to_63 = 9223372036854775808.0f;
  char* out = text;
  float magnitude = std::fabs(rounded);
  if (rounded < 0.0f) {
    *out++ = '-';
  }
  if (magnitude < two_to_63) {
    out = write_unsigned(static_cast<std::uint64_t>(magnitude), out);
  } else {
    // Exact for every float; the widening loses nothing.
    std::to_chars_result result =
        write_whole_number(out, text + number_text_size, static_cast<double>(magnitude));
    out = result.ptr;
  }
  return static_cast<std::size_t>(out - text);
}

// A finite value more than 0.0001 from every integer, so below 2^23 in magnitude, with three
// decimals: its exact value times 1000, rounded half to even. The product is exact in double,
// since a float has 24 significant bits and 1000 needs 10, and below 2^52, where round_to_whole
// rounds it.
std::size_t format_three_decimals(float value, char* text) {
  text[0] = '-';
  char* out = text + (value < 0.0f);
  double scaled = static_cast<double>(std::fabs(value)) * 1000.0;
  // Below 2^23 * 1000: a signed conversion, which is a single instruction.
  std::int64_t thousandths = static_cast<std::int64_t>(round_to_whole(scaled));
  if (thousandths < 10000) {
    // Below 10, as most axis components and scales are: the units and three decimals are the
    // four digits of the thousandths, the point put in after the first.
    std::uint64_t digit_text =
        split_four_digits(static_cast<std::uint32_t>(thousandths)) + 0x30303030u;
    std::uint64_t number_text =
        (digit_text & 0xffu) | std::uint64_t{'.'} << 8 | (digit_text >> 8) << 16;
    std::memcpy(out, &number_text, sizeof number_text);
    return static_cast<std::size_t>(out + 5 - text);
  }
  if (thousandths < 100000000) {
    // Below 100000, all eight digits at once: up to five before the point, whose leading zeros
    // are dropped but for the units, and three after it.
    std::uint64_t digits = split_eight_digits(static_cast<std::uint32_t>(thousandths));
    std::uint64_t digit_text = digits + every_byte('0');
    int leading_zeros = std::countr_zero(digits | std::uint64_t{1} << 32) / 8;
    std::uint64_t integer_text = digit_text >> (8 * leading_zeros);
    std::memcpy(out, &integer_text, sizeof integer_text);
    out += 5 - leading_zeros;
    std::uint32_t decimal_text = static_cast<std::uint32_t>('.' | (digit_text >> 40) << 8);
    std::memcpy(out, &decimal_text, sizeof decimal_text);
    return static_cast<std::size_t>(out + 4 - text);
  }
  out = write_digits(static_cast<std::uint32_t>(thousandths / 1000), out);
  unsigned decimals = static_cast<unsigned>(thousandths % 1000);
  out[0] = '.';
  out[1] = static_cast<char>('0' + decimals / 100);
  out[2] = static_cast<char>('0' + decimals / 10 % 10);
  out[3] = static_cast<char>('0' + decimals % 10);
  return static_cast<std::size_t>(out + 4 - text);
}

// ".ddd", the point and the three decimals of an eighth, as one word, the point in its first byte.
constexpr std::uint64_t point_and_decimals(const char (&decimals)[4]) {
  return '.' | std::uint64_t{static_cast<unsigned char>(decimals[0])} << 8 |
         std::uint64_t{static_cast<unsigned char>(decimals[1])} << 16 |
         std::uint64_t{static_cast<unsigned char>(decimals[2])} << 24;
}
constexpr std::uint64_t eighth_decimals[8] = {point_and_decimals("000"), point_and_decimals("125"),
                                              point_and_decimals("250"), point_and_decimals("375"),
                                              point_and_decimals("500"), point_and_decimals("625"),
                                              point_and_decimals("750"), point_and_decimals("875")};

// The value eighths / 8, for eighths below 80 in magnitude and not a multiple of 8: the scales and
// offsets of many faces ("0.5", "-0.25", "1.5"). Its three decimals are exact, and it lies at
// least 0.125 from every integer, so format_three_decimals writes its units, the point and the
// eighth's decimals, after a "-" when it is negative; so does this, as one word.
std::size_t format_eighths(std::int32_t eighths, char* text) {
  int negative = eighths < 0;
  std::uint32_t magnitude = static_cast<std::uint32_t>(negative ? -eighths : eighths);
  text[0] = '-';
  std::uint64_t number_text = ('0' + (magnitude >> 3)) | eighth_decimals[magnitude & 7] << 8;
  std::memcpy(text + negative, &number_text, sizeof number_text);
  return static_cast<std::size_t>(negative) + 5;
}

// A number text is counted, not zero-terminated: the word is copied without its zero.
std::size_t copy_word(std::string_view word, char* text) {
  word.copy(text, word.size());
  return word.size();
}

// The rest of format_number: values from 2^23 on, infinities and NaN. Kept out of line, so that
// the common branch stays small.
[[gnu::noinline]] std::size_t format_large_number(float value, char* text) {
  float rounded = std::roundf(value);
  if (std::fabs(value - rounded) < integer_tolerance) {
    return format_integer(rounded, text);
  }
  // Infinities and NaN arrive here: their difference from themselves is NaN.
  if (std::isnan(value)) {
    return copy_word("nan", text);
  }
  if (std::isinf(value)) {
    return copy_word(value < 0.0f ? "-inf" : "inf", text);
  }
  return format_three_decimals(value, text);
}

}  // namespace

std::size_t format_number(float value, char* text) {
  if (std::fabs(value) < two_to_23) {  // false for infinities and NaN
    // roundf by hand, since it is a library call on every number: below 2^23 the truncation
    // fits an int and the fraction left over is exact.
    std::int32_t rounded = static_cast<std::int32_t>(value);
    float fraction = value - static_cast<float>(rounded);
    if (fraction == 0.0f) {
      return format_small_integer(rounded, text);  // a whole number, most of a map's numbers
    }
    // Multiplying by 8 is exact, and below 2^23 the product fits an int.
    float eighths = value * 8.0f;
    std::int32_t whole_eighths = static_cast<std::int32_t>(eighths);
    if (std::fabs(value) < 10.0f && static_cast<float>(whole_eighths) == eighths) {
      return format_eighths(whole_eighths, text);
    }
    rounded += (fraction >= 0.5f) - (fraction <= -0.5f);
    if (std::fabs(value - static_cast<float>(rounded)) < integer_tolerance) {
      return format_small_integer(rounded, text);
    }
    return format_three_decimals(value, text);
  }
  return format_large_number(value, text);
}
