// Number text: reading the numbers of a face line and writing them back.
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "face_line.h"

static_assert(FLT_EVAL_METHOD == 0, "float arithmetic must round to float at every step");
static_assert(std::numeric_limits<float>::is_iec559);

namespace {

// Values within this of an integer are written as the integer; the bound itself is not.
constexpr float integer_tolerance = 0.0001f;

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

// Exact powers of ten: a float holds 10^k exactly up to k = 10.
constexpr int max_exact_power_of_ten = 10;
constexpr float exact_powers_of_ten[max_exact_power_of_ten + 1] = {
    1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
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
  std::from_chars_result result = std::from_chars(digits, p, value, std::chars_format::hex);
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
  std::from_chars_result result = std::from_chars(digits, p, value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    value = out_of_range_value((integer_digits > 0 ? integer_digits : -fraction_zeros) + exponent);
  }
  *magnitude = value;
  return p;
}

char* write_unsigned(std::uint64_t value, char* out) {
  char digits[20];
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
    std::to_chars_result result = std::to_chars(
        out, text + number_text_size, static_cast<double>(magnitude), std::chars_format::fixed, 0);
    out = result.ptr;
  }
  return static_cast<std::size_t>(out - text);
}

// A finite value more than 0.0001 from every integer, so below 2^23 in magnitude, with three
// decimals: its exact value times 1000, rounded half to even. The product is exact in double,
// since a float has 24 significant bits and 1000 needs 10.
std::size_t format_three_decimals(float value, char* text) {
  char* out = text;
  if (value < 0.0f) {
    *out++ = '-';
  }
  double scaled = static_cast<double>(std::fabs(value)) * 1000.0;
  std::uint64_t thousandths = static_cast<std::uint64_t>(scaled);
  double rest = scaled - static_cast<double>(thousandths);
  if (rest > 0.5 || (rest == 0.5 && (thousandths & 1u) != 0)) {
    ++thousandths;
  }
  out = write_unsigned(thousandths / 1000, out);
  unsigned decimals = static_cast<unsigned>(thousandths % 1000);
  out[0] = '.';
  out[1] = static_cast<char>('0' + decimals / 100);
  out[2] = static_cast<char>('0' + decimals / 10 % 10);
  out[3] = static_cast<char>('0' + decimals % 10);
  return static_cast<std::size_t>(out + 4 - text);
}

std::size_t copy_word(const char* word, char* text) {
  std::size_t length = std::strlen(word);
  std::memcpy(text, word, length);
  return length;
}

}  // namespace

std::size_t format_number(float value, char* text) {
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

const char* read_number(const char* p, const char* end, float* value) {
  const char* s = p;
  int negative = 0;
  if (s < end && (*s == '+' || *s == '-')) {
    negative = *s == '-';
    ++s;
  }
  if (s == end) {
    return nullptr;
  }
  float magnitude = 0.0f;
  if (starts_with_word(s, end, "infinity")) {
    s += 8;
    magnitude = std::numeric_limits<float>::infinity();
  } else if (starts_with_word(s, end, "inf")) {
    s += 3;
    magnitude = std::numeric_limits<float>::infinity();
  } else if (starts_with_word(s, end, "nan")) {
    s += 3;
    magnitude = std::numeric_limits<float>::quiet_NaN();
  } else if (end - s > 2 && s[0] == '0' && (s[1] | 0x20) == 'x' &&
             (is_hex_digit(s[2]) || (s[2] == '.' && end - s > 3 && is_hex_digit(s[3])))) {
    s = read_hex_number(s + 2, end, &magnitude);
  } else {
    s = read_decimal_number(s, end, &magnitude);
    if (s == nullptr) {
      return nullptr;
    }
  }
  *value = negative ? -magnitude : magnitude;
  return s;
}
