// The reading: read_number, the float of a number's text as strtof reads it, and skip_number,
// where the number ends.
//
// One decimal grammar (an optional sign, digits with at most one point among them, an optional
// exponent) is read in five places, each a fast path for the texts most maps are made of. A
// ruling on the grammar has to land in all five; each has a test that holds it to read_number:
// - read_plain_decimal_by_words (here): up to seven digits either side of the point, a word a
//   side, where nine bytes follow each word; no exponent. ReadNumber.EveryReaderEndsADecimalAlike
//   (numbers followed by more of a line), and PlainReading.ReadsTheFieldsTheGeneralReaderReads,
//   whose general reader reads the numbers of a face text with read_number.
// - read_plain_decimal (here): the same byte by byte, near the end of the text or with longer
//   digit runs. ReadNumber.EveryReaderEndsADecimalAlike (numbers at the end of the text).
// - read_decimal_number (here): every other decimal, exponents and long runs included, from_chars
//   taking those it cannot value exactly. ReadNumber.ReadsWhatStrtofReads and
//   ReadNumber.EveryReaderEndsADecimalAlike.
// - read_compiled_decimal (compiled_number.cpp): the decimals as compilers read them, in double
//   precision. ReadNumber.EveryReaderEndsADecimalAlike (where it ends them, against read_number)
//   and ReadCompiledNumber.ReadsTheDoubleCompilersRead (their values).
// - read_plain_number_from (face/plain_reader.h): the numbers of a face text read in one pass.
//   PlainReading.ReadsTheFieldsTheGeneralReaderReads (its floats, against read_number's) and
//   AlignedConversion.SingleBlankTextsConvertAsSpacedOutOnes (its doubles, against
//   read_compiled_number's).
// read_number's own word for whole numbers, and skip_number, are held to the same ends by
// ReadNumber.EveryReaderEndsADecimalAlike; the fuzz target number_text_fuzz holds read_number to
// strtof on any bytes.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <system_error>

#include "digit_words.h"
#include "float_chars.h"
#include "number_parts.h"
#include "number_text.h"

namespace {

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
// numbers near the end of the text, and any that is not plain. Out of line, so that the common
// branch stays small.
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
