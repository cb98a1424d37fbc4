// What the sources of the number text share among themselves: the reading (read_number.cpp), the
// fixed writer (format_number.cpp), the shortest writer (shortest_number.cpp) and the compilers'
// reading (compiled_number.cpp). What they offer is in number_text.h.
#pragma once

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <limits>

static_assert(FLT_EVAL_METHOD == 0, "float arithmetic must round to float at every step");
static_assert(std::numeric_limits<float>::is_iec559);

inline int is_digit(char c) {
  return c >= '0' && c <= '9';
}

// From here on every double is an integer.
constexpr double two_to_52 = 4503599627370496.0;

// x, at least 0 and below 2^52, rounded to a whole number, halves to even: adding 2^52 and taking
// it away again rounds it so, by the addition's own rounding.
inline double round_to_whole(double x) {
  return (x + two_to_52) - two_to_52;
}

// The digits of the largest 64-bit number.
constexpr std::size_t max_integer_digits = 20;

inline char* write_unsigned(std::uint64_t value, char* out) {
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

// Writes the decimal digits of value (below 10^8) at out and returns their end; out needs room
// for eight bytes whatever the count (format_number.cpp).
char* write_digits(std::uint32_t value, char* out);
