// Number text: reading the numbers of a face line and writing them back.
#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "digit_words.h"
#include "face_fields.h"
#include "face_line.h"
#include "float_chars.h"

static_assert(FLT_EVAL_METHOD == 0, "float arithmetic must round to float at every step");
static_assert(std::numeric_limits<float>::is_iec559);

namespace {

// Values within this of an integer are written as the integer; the bound itself is not.
constexpr float integer_tolerance = 0.0001f;
// From here on every float is an integer.
constexpr float two_to_23 = 8388608.0f;
// From here on not every integer is a float.
constexpr float two_to_24 = 16777216.0f;

int is_digit(char c) {
  return c >= '0' && c <= '9';
}

int is_hex_digit(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// 1 when [p, end) starts with word, letters compared without case.
int starts_with_word(const char* p, const char* end, std::string_view word) {
  if (static_cast<std::size_t>(end - p) < word.size()) {
    return 0;
  }
  for (std::size_t i = 0; i < word.size(); ++i) {
    if ((p[i] | 0x20) != word[i]) {
      return 0;
    }
  }
  return 1;
}

// An exponent's digits, saturated far beyond any float's range.
const char* read_exponent(const char* p, const char* end, int* exponent) {
  int negative = *p == '-';
  if (*p == '+' || *p == '-') {
    ++p;
  }
  int value = 0;
  while (p < end && is_digit(*p)) {
    if (value < 1000000) {
      value = value * 10 + (*p - '0');
    }
    ++p;
  }
  *exponent = negative ? -value : value;
  return p;
}

// 1 when an exponent starts at p: the marker, an optional sign and at least one digit.
int exponent_follows(const char* p, const char* end, char marker) {
  if (p >= end || (*p | 0x20) != marker) {
    return 0;
  }
  ++p;
  if (p < end && (*p == '+' || *p == '-')) {
    ++p;
  }
  return p < end && is_digit(*p);
}

// Seven digits stay below 2^24, so the mantissa is an exact float.
constexpr int max_fast_path_digits = 7;

// The value of an out-of-range number, which from_chars leaves to its caller: a magnitude too
// large for a float is an infinity, one too small is zero. The position of the leading digit
// tells the two apart, since no out-of-range value lies anywhere near 1.
float out_of_range_value(int leading_exponent) {
  return leading_exponent > 0 ? std::numeric_limits<float>::infinity() : 0.0f;
}

const char* read_hex_number(const char* p, const char* end, float* magnitude) {
  const char* digits = p;
  int seen_nonzero = 0;
  int digits_before_point = 0;
  while (p < end && is_hex_digit(*p)) {
    seen_nonzero = seen_nonzero || *p != '0';
    digits_before_point += seen_nonzero;
    ++p;
  }
  int zeros_after_point = 0;
  if (p < end && *p == '.') {
    ++p;
    while (p < end && is_hex_digit(*p)) {
      if (!seen_nonzero && *p == '0') {
        ++zeros_after_point;
      }
      seen_nonzero = seen_nonzero || *p != '0';
      ++p;
    }
  }
  int exponent = 0;
  if (exponent_follows(p, end, 'p')) {
    p = read_exponent(p + 1, end, &exponent);
  }
  // The binary position of the leading digit, to four bits.
  int leading_exponent =
      exponent + 4 * (digits_before_point > 0 ? digits_before_point : -zeros_after_point);
  float value = 0.0f;
  std::from_chars_result result = read_float_chars(digits, p, &value, std::chars_format::hex);
  if (result.ec == std::errc::result_out_of_range) {
    value = out_of_range_value(leading_exponent);
  }
  *magnitude = value;
  return p;
}

const char* read_decimal_number(const char* p, const char* end, float* magnitude) {
  const char* digits = p;
  // The significant digits, without leading and trailing zeros, while they fit the fast path.
  std::uint32_t mantissa = 0;
  int mantissa_digits = 0;
  int pending_zeros = 0;   // zeros after the last non-zero digit
  int scale = 0;           // minus the number of digits after the point
  int integer_digits = 0;  // digits before the point, from the first non-zero one
  int fraction_zeros = 0;  // zeros after the point before the first non-zero digit
  int seen_nonzero = 0;
  int seen_digit = 0;
  int after_point = 0;
  for (; p < end; ++p) {
    char c = *p;
    if (c == '.' && !after_point) {
      after_point = 1;
      continue;
    }
    if (!is_digit(c)) {
      break;
    }
    seen_digit = 1;
    scale -= after_point;
    integer_digits += !after_point && (seen_nonzero || c != '0');
    if (c == '0') {
      pending_zeros += seen_nonzero;
      fraction_zeros += after_point && !seen_nonzero;
      continue;
    }
    seen_nonzero = 1;
    mantissa_digits += pending_zeros + 1;
    if (mantissa_digits <= max_fast_path_digits) {
      for (; pending_zeros > 0; --pending_zeros) {
        mantissa *= 10;
      }
      mantissa = mantissa * 10 + static_cast<std::uint32_t>(c - '0');
    }
    pending_zeros = 0;
  }
  if (!seen_digit) {
    return nullptr;
  }
  int exponent = 0;
  if (exponent_follows(p, end, 'e')) {
    p = read_exponent(p + 1, end, &exponent);
  }
  if (!seen_nonzero) {
    *magnitude = 0.0f;
    return p;
  }
  // Plain map numbers ("64", "-0.707107", "1.000000") take one float operation, which is
  // correctly rounded since the mantissa and the power of ten are both exact floats.
  int decimal_exponent = scale + pending_zeros + exponent;
  if (mantissa_digits <= max_fast_path_digits && decimal_exponent >= -max_exact_power_of_ten &&
      decimal_exponent <= max_exact_power_of_ten) {
    float value = static_cast<float>(mantissa);
    if (decimal_exponent < 0) {
      value = value / exact_powers_of_ten[-decimal_exponent];
    } else {
      value = value * exact_powers_of_ten[decimal_exponent];
    }
    *magnitude = value;
    return p;
  }
  float value = 0.0f;
  std::from_chars_result result = read_float_chars(digits, p, &value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    value = out_of_range_value((integer_digits > 0 ? integer_digits : -fraction_zeros) + exponent);
  }
  *magnitude = value;
  return p;
}

// Digits that a 64-bit mantissa takes without wrapping.
constexpr std::ptrdiff_t max_mantissa_digits = 19;

// The common map number, digits with at most one "." and no exponent ("64", "0.707107",
// "1.000000"), read in one pass: returns its end and sets *magnitude when its digits, point
// ignored, make at most 2^24 and it has at most ten decimals, so that one float division gives
// the correctly rounded value. Otherwise, and for anything an "e" or "x" might continue
// ("1e-3", "0x10"), returns nullptr and read_decimal_number takes the number from the start.
const char* read_plain_decimal(const char* p, const char* end, float* magnitude) {
  const char* s = p;
  std::uint64_t mantissa = 0;
  while (s < end && is_digit(*s)) {
    mantissa = mantissa * 10 + static_cast<std::uint64_t>(*s - '0');
    ++s;
  }
  std::ptrdiff_t integer_digits = s - p;
  std::ptrdiff_t decimals = 0;
  if (s < end && *s == '.') {
    const char* fraction = ++s;
    while (s < end && is_digit(*s)) {
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(*s - '0');
      ++s;
    }
    decimals = s - fraction;
  }
  // Past 19 digits the mantissa may have wrapped, and it is not looked at.
  if (integer_digits + decimals == 0 || integer_digits + decimals > max_mantissa_digits ||
      mantissa > max_exact_mantissa || decimals > max_exact_power_of_ten) {
    return nullptr;  // also "." alone, which is no number: the full reading says so
  }
  if (s < end && ((*s | 0x20) == 'e' || (*s | 0x20) == 'x')) {
    return nullptr;
  }
  *magnitude = static_cast<float>(mantissa) / exact_powers_of_ten[decimals];
  return s;
}

// read_plain_decimal, eight bytes at a time: the digits are counted and valued as one word, so
// that their number, which in a map follows no pattern, needs no branch. Each word needs nine
// bytes before the end: its own and the one after it. Up to seven digits before the point and
// seven after it; anything else, or too little room, returns nullptr.
const char* read_plain_decimal_by_words(const char* p, const char* end, float* magnitude) {
  constexpr std::ptrdiff_t word_room = 9;
  if (end - p < word_room) {
    return nullptr;
  }
  std::uint64_t integer_word = load_word(p);
  int integer_digits = count_leading_digits(integer_word);
  std::uint64_t mantissa = digits_value(integer_word, integer_digits);
  const char* after = p + integer_digits;
  int decimals = 0;
  if (*after == '.') {
    if (end - (after + 1) < word_room) {
      return nullptr;
    }
    std::uint64_t fraction_word = load_word(after + 1);
    decimals = count_leading_digits(fraction_word);
    mantissa = mantissa * powers_of_ten[decimals] + digits_value(fraction_word, decimals);
    after += 1 + decimals;
  }
  if (integer_digits == 8 || decimals == 8 || integer_digits + decimals == 0 ||
      mantissa > max_exact_mantissa || (*after | 0x20) == 'e' || (*after | 0x20) == 'x') {
    return nullptr;
  }
  *magnitude = static_cast<float>(mantissa) / exact_powers_of_ten[decimals];
  return after;
}

// The digits of the largest 64-bit number.
constexpr std::size_t max_integer_digits = 20;

char* write_unsigned(std::uint64_t value, char* out) {
  char digits[max_integer_digits];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) {
    *out++ = digits[--count];
  }
  return out;
}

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
// since a float has 24 significant bits and 1000 needs 10; below 2^52, adding 2^52 and taking it
// away again rounds it to a whole number, halves to even, by the addition's own rounding.
std::size_t format_three_decimals(float value, char* text) {
  constexpr double two_to_52 = 4503599627370496.0;
  text[0] = '-';
  char* out = text + (value < 0.0f);
  double scaled = static_cast<double>(std::fabs(value)) * 1000.0;
  // Below 2^23 * 1000: a signed conversion, which is a single instruction.
  std::int64_t thousandths = static_cast<std::int64_t>((scaled + two_to_52) - two_to_52);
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

// The rest of read_number after the sign: "inf", "infinity", "nan", hexadecimal numbers,
// exponents and long digit runs.
const char* read_unusual_number(const char* s, const char* end, float* magnitude) {
  if (s == end) {
    return nullptr;
  }
  if (starts_with_word(s, end, "infinity")) {
    *magnitude = std::numeric_limits<float>::infinity();
    return s + 8;
  }
  if (starts_with_word(s, end, "inf")) {
    *magnitude = std::numeric_limits<float>::infinity();
    return s + 3;
  }
  if (starts_with_word(s, end, "nan")) {
    *magnitude = std::numeric_limits<float>::quiet_NaN();
    return s + 3;
  }
  if (end - s > 2 && s[0] == '0' && (s[1] | 0x20) == 'x' &&
      (is_hex_digit(s[2]) || (s[2] == '.' && end - s > 3 && is_hex_digit(s[3])))) {
    return read_hex_number(s + 2, end, magnitude);
  }
  return read_decimal_number(s, end, magnitude);
}

// read_number for every number but the whole numbers that read_number takes itself: decimals,
// numbers near the end of the text, and any that is not plain. Out of line, for the same reason
// as format_large_number.
[[gnu::noinline]] const char* read_other_number(const char* p, const char* end, float* value) {
  const char* s = p;
  int negative = s < end && *s == '-';
  s += s < end && (*s == '+' || *s == '-');
  float magnitude = 0.0f;
  const char* after = read_plain_decimal_by_words(s, end, &magnitude);
  if (after == nullptr) {
    after = read_plain_decimal(s, end, &magnitude);
  }
  if (after == nullptr) {
    after = read_unusual_number(s, end, &magnitude);
    if (after == nullptr) {
      return nullptr;
    }
  }
  *value = with_sign(magnitude, negative);
  return after;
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

namespace {

// A float that is a whole number below 2^24 in magnitude: its integer text is exact.
int is_small_whole_number(float value) {
  return std::fabs(value) < two_to_24 &&
         static_cast<float>(static_cast<std::int32_t>(value)) == value;  // false for NaN
}

// The shortest text of most floats of a map without the general algorithm: with k decimals it
// is the k-decimal number nearest to the float, m / 10^k with m = round(|value| 10^k), for the
// least k at which that number still reads back as the float, that is, lies strictly inside the
// interval of numbers that round to it. Below 2^53 every step is exact in double precision: the
// product of the float and 10^k, m, and the bounds of the interval times 10^k; m / 10^k is then
// the correctly rounded value of the text. Returns 0, for the general way, when no k up to 12
// gives such a number exactly, or when two are equally near.
struct shortest_decimal {
  double digits;  // m, a whole number below 2^53
  int decimals;   // k, from 1
};

constexpr double decimal_powers[] = {1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12};

// For a float of binary exponent e, not a power of two, the least number of decimals k at which
// the nearest k-decimal number surely reads back: with 10^-k below the float's step 2^(e - 23),
// that number lies within half a step, strictly inside the interval, whose ends are half a step
// away on both sides. Indexed by 23 - e, from 0 (e = 23) to 33 (e = -10, which holds 0.001); the
// comparison 2^(23 - e) < 10^k is of integers.
constexpr int sure_decimals_for(int shift) {
  std::uint64_t power_of_ten = 10;
  int decimals = 1;
  while (power_of_ten <= std::uint64_t{1} << shift) {
    power_of_ten *= 10;
    ++decimals;
  }
  return decimals;
}
constexpr int max_sure_shift = 33;
constexpr auto sure_decimals = [] {
  struct table {
    int decimals[max_sure_shift + 1];
  } t{};
  for (int shift = 0; shift <= max_sure_shift; ++shift) {
    t.decimals[shift] = sure_decimals_for(shift);
  }
  return t;
}();
static_assert(sure_decimals.decimals[0] == 1 && sure_decimals.decimals[24] == 8);

int find_short_decimal(float magnitude, shortest_decimal* decimal) {
  constexpr double two_to_52 = 4503599627370496.0;
  if (!(magnitude >= 1e-3f && magnitude < 1e7f)) {
    return 0;
  }
  // Halfway to the floats on either side: where the interval of numbers that round to it ends.
  std::uint32_t bits = std::bit_cast<std::uint32_t>(magnitude);
  double exact = static_cast<double>(magnitude);
  double low = (exact + static_cast<double>(std::bit_cast<float>(bits - 1))) / 2.0;
  double high = (exact + static_cast<double>(std::bit_cast<float>(bits + 1))) / 2.0;
  auto nearest = [&](int k) {
    // Rounded to a whole number, halves to even, by the addition's own rounding below 2^52.
    return (exact * decimal_powers[k] + two_to_52) - two_to_52;
  };
  auto reads_back = [&](int k) {
    double m = nearest(k);
    return m > low * decimal_powers[k] && m < high * decimal_powers[k];
  };
  // A text with k decimals that reads back is found with any more decimals too: the least k is
  // searched by halves (k counting from 0 for one decimal), below a number of decimals that is
  // known to read back.
  int most = -1;
  int least = -1;  // no text with this many decimals reads back (-1: none tried)
  constexpr std::uint32_t fraction_bits = (std::uint32_t{1} << 23) - 1;
  int sure = sure_decimals.decimals[150 - static_cast<int>(bits >> 23)] - 1;
  if ((bits & fraction_bits) != 0 && high * decimal_powers[sure] < two_to_52) {
    // Not a power of two, so the interval reaches as far on either side, and a nearer number
    // lies inside it whenever a farther one does: the nearest with more decimals, which is no
    // farther, reads back whenever one with fewer does, and the least k is found from any k that
    // reads back. The digits a float's text needs are mostly those the step allows, or one fewer:
    // those two are tried first.
    most = sure;
    if (sure == 0 || !reads_back(sure - 1)) {
      least = sure - 1;
    } else if (sure == 1 || !reads_back(sure - 2)) {
      most = sure - 1;
      least = sure - 2;
    } else {
      most = sure - 2;
    }
  } else {
    // The most decimals that stay exact; a power of two, whose interval reaches half as far
    // below it, is searched among them all.
    most = 11;
    while (most >= 0 && high * decimal_powers[most] >= two_to_52) {
      --most;
    }
    if (most < 0 || !reads_back(most)) {
      return 0;
    }
  }
  while (most - least > 1) {
    int middle = (least + most) / 2;
    if (reads_back(middle)) {
      most = middle;
    } else {
      least = middle;
    }
  }
  double m = nearest(most);
  if (std::fabs(exact * decimal_powers[most] - m) == 0.5) {
    return 0;  // two texts equally near: the general way chooses
  }
  *decimal = {m, most + 1};
  return 1;
}

// "d.ddd" with the decimal point after point digits of the shortest digits, padded with zeros
// on either side as the point needs.
char* lay_out_digits(const char* digits, long count, long point, char* o) {
  if (point <= 0) {
    *o++ = '0';
    *o++ = '.';
    o = std::fill_n(o, -point, '0');
    return std::copy_n(digits, count, o);
  }
  if (point >= count) {
    o = std::copy_n(digits, count, o);
    return std::fill_n(o, point - count, '0');
  }
  o = std::copy_n(digits, point, o);
  *o++ = '.';
  return std::copy_n(digits + point, count - point, o);
}

}  // namespace

std::size_t format_shortest_number(float value, char* text) {
  if (!std::isfinite(value) || is_small_whole_number(value)) {
    return format_number(value, text);  // "nan", "inf", "-inf", "64", and "0" for -0
  }
  char* o = text;
  if (value < 0.0f) {
    *o++ = '-';
  }
  char digits[max_integer_digits];  // the shortest digits: at most nine
  long count = 0;
  long point = 0;  // digits before the decimal point
  shortest_decimal decimal;
  if (find_short_decimal(std::fabs(value), &decimal)) {
    std::uint64_t m = static_cast<std::uint64_t>(decimal.digits);
    char* end = m < 100000000 ? write_digits(static_cast<std::uint32_t>(m), digits)
                              : write_unsigned(m, digits);
    count = static_cast<long>(end - digits);
    point = count - decimal.decimals;  // m ends in no 0: with fewer decimals it was found first
  } else {
    // The shortest digits of the general algorithm, in the scientific form "d.ddde+XX".
    char scientific[32];
    std::to_chars_result written =
        write_shortest_scientific(scientific, scientific + sizeof scientific, std::fabs(value));
    const char* p = scientific;
    for (; *p != 'e'; ++p) {
      if (*p != '.') {
        digits[count++] = *p;
      }
    }
    int exponent = 0;
    (void)std::from_chars(p + 1 + (p[1] == '+'), written.ptr, exponent);
    point = exponent + 1;
  }
  return static_cast<std::size_t>(lay_out_digits(digits, count, point, o) - text);
}

double text_value(float value) {
  if (!std::isfinite(value) || is_small_whole_number(value)) {
    return static_cast<double>(value);
  }
  shortest_decimal decimal;
  if (find_short_decimal(std::fabs(value), &decimal)) {
    return std::copysign(decimal.digits / decimal_powers[decimal.decimals - 1],
                         static_cast<double>(value));
  }
  char text[shortest_text_size];
  std::size_t length = format_shortest_number(value, text);
  double read = 0.0;
  (void)read_double_chars(text, text + length, &read);
  return read;
}

const char* read_number(const char* p, const char* end, float* value) {
  // Most numbers of a map are whole numbers of a few digits ("64", "-1344"): taken here from one
  // word, their value exact in a float. The word and the byte after it must lie before the end,
  // after a sign.
  if (end - p > 9) {
    int negative = *p == '-';
    const char* s = p + (negative | (*p == '+'));
    std::uint64_t word = load_word(s);
    int digits = count_leading_digits(word);
    char next = s[digits];
    if (digits != 0 && digits != 8 && next != '.' && (next | 0x20) != 'e' && (next | 0x20) != 'x') {
      *value = with_sign(static_cast<float>(digits_value(word, digits)), negative);
      return s + digits;
    }
  }
  return read_other_number(p, end, value);
}

const char* skip_number(const char* p, const char* end) {
  const char* s = p + (p < end && (*p == '-' || *p == '+'));
  const char* q = s;
  while (q < end && is_digit(*q)) {
    ++q;
  }
  int has_digits = q != s;
  if (q < end && *q == '.') {
    const char* fraction = ++q;
    while (q < end && is_digit(*q)) {
      ++q;
    }
    has_digits |= q != fraction;
  }
  if (has_digits && (q == end || ((*q | 0x20) != 'e' && (*q | 0x20) != 'x'))) {
    return q;
  }
  float value = 0.0f;  // "inf", "nan", ".", "1e5", "0x1p3", "1e": as read_number ends them
  return read_number(p, end, &value);
}

namespace {

// Significant digits that a float keeps through any decimal text (FLT_DIG).
constexpr int float_decimal_digits = 6;

// The common decimal of read_compiled_number: digits with at most one point and an optional sign,
// ended by the text's end or a byte that continues no decimal. Returns the length read, or 0 when
// the text starts with no such decimal, when an "e" or "x" might continue it ("1e3", "0x10"), or
// when its digits make 2^53 or more or it has more than 22 decimals, beyond the exact division.
std::size_t read_compiled_decimal(std::string_view text, compiled_number* number) {
  const char* p = text.data();
  const char* end = p + text.size();
  int negative = p < end && *p == '-';
  p += p < end && (*p == '-' || *p == '+');
  std::uint64_t mantissa = 0;
  int digits = 0;  // from the first that is not a zero
  int decimals = 0;
  int seen_digit = 0;
  int in_fraction = 0;
  for (; p < end && (is_digit(*p) || (*p == '.' && !in_fraction)); ++p) {
    if (*p == '.') {
      in_fraction = 1;
      continue;
    }
    seen_digit = 1;
    decimals += in_fraction;
    if (mantissa != 0 || *p != '0') {
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
      digits += 1;
    }
    if (mantissa >= max_exact_double_mantissa || decimals > max_exact_double_power_of_ten) {
      return 0;
    }
  }
  char next = p < end ? static_cast<char>(*p | 0x20) : ' ';
  if (!seen_digit || next == 'e' || next == 'x') {
    return 0;
  }
  double magnitude = static_cast<double>(mantissa) / exact_double_powers_of_ten[decimals];
  *number = {negative ? -magnitude : magnitude,
             digits <= float_decimal_digits ? short_decimal : long_decimal};
  return static_cast<std::size_t>(p - text.data());
}

}  // namespace

std::size_t read_compiled_number(std::string_view text, compiled_number* number) {
  std::size_t length = read_compiled_decimal(text, number);
  if (length != 0) {
    return length;
  }
  double value = 0.0;
  std::from_chars_result read = read_double_chars(text.data(), text.data() + text.size(), &value);
  if (read.ec != std::errc()) {
    return 0;
  }
  std::string_view number_text(text.data(), static_cast<std::size_t>(read.ptr - text.data()));
  int decimal = number_text.find_first_not_of("-0123456789.") == std::string_view::npos;
  *number = {value, decimal ? long_decimal : other_form};
  return number_text.size();
}
