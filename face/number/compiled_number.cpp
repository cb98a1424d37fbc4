// The compilers' reading: read_compiled_number, the double a map compiler reads from a number's
// text in a map. text_value, the double it reads from a float's shortest text, lies beside the
// shortest writer (shortest_number.cpp), whose search it shares.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <system_error>

#include "digit_words.h"
#include "float_chars.h"
#include "number_parts.h"
#include "number_text.h"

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
