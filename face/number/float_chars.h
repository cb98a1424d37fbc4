// Floating-point text in both directions, as std::to_chars and std::from_chars give it: those of
// the standard library where it has them, else the same results from the C library (a libc++
// without floating-point charconv, as in the browser build). Nothing here throws or allocates.
#pragma once

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <system_error>

// A number text the C library reads is copied first, with a terminating zero: texts of up to
// this many bytes less three are read whole. The face texts of a map are shorter than a line
// piece (1024 bytes), so every number they hold fits.
constexpr std::size_t c_number_text_size = 1100;

namespace float_chars_detail {

// Copies the number text at first into text (c_number_text_size bytes) for the C library, "0x"
// before a hex one, and cuts a general text's "0x" after its "0". Returns the length of what
// went before the copy, or -1 when no number starts at first.
inline int copy_number_text(const char* first, const char* last, std::chars_format format,
                            char* text) {
  int prefix = 0;
  if (format == std::chars_format::hex) {
    text[0] = '0';
    text[1] = 'x';
    prefix = 2;
  }
  std::size_t length = static_cast<std::size_t>(last - first);
  std::size_t room = c_number_text_size - static_cast<std::size_t>(prefix) - 1;
  if (length > room) {
    length = room;
  }
  std::memcpy(text + prefix, first, length);
  text[static_cast<std::size_t>(prefix) + length] = '\0';
  char* digits = text + prefix + (text[prefix] == '-');
  char start = *digits;
  char letter = static_cast<char>(start | 0x20);
  int starts_number =
      (start >= '0' && start <= '9') || start == '.' ||
      (prefix == 0 ? letter == 'i' || letter == 'n' : letter >= 'a' && letter <= 'f');
  if (!starts_number || (prefix == 2 && text[2] == '-')) {
    return -1;
  }
  if (prefix == 0 && start == '0' && (digits[1] | 0x20) == 'x') {
    digits[1] = '\0';
  }
  return prefix;
}

// The from_chars result of a C library read that ended at end in text.
inline std::from_chars_result read_result(const char* first, const char* text, int prefix,
                                          const char* end, int out_of_range) {
  if (end <= text + prefix) {
    return {first, std::errc::invalid_argument};
  }
  const char* ptr = first + (end - text - prefix);
  return {ptr, out_of_range ? std::errc::result_out_of_range : std::errc()};
}

inline float read_c_number(const char* text, char** end, float*) {
  return std::strtof(text, end);
}
inline double read_c_number(const char* text, char** end, double*) {
  return std::strtod(text, end);
}

template <typename number>
std::from_chars_result read_chars_c(const char* first, const char* last, number* value,
                                    std::chars_format format) {
  char text[c_number_text_size];
  int prefix = copy_number_text(first, last, format, text);
  if (prefix < 0) {
    return {first, std::errc::invalid_argument};
  }
  errno = 0;
  char* end = nullptr;
  number read = read_c_number(text, &end, value);
  int out_of_range = errno == ERANGE && (read == number{0} || std::isinf(read));
  std::from_chars_result result = read_result(first, text, prefix, end, out_of_range);
  if (result.ec == std::errc()) {
    *value =
        std::isnan(read) ? std::copysign(std::numeric_limits<number>::quiet_NaN(), read) : read;
  }
  return result;
}

}  // namespace float_chars_detail

// As std::from_chars(first, last, *value, format) with chars_format general or hex: the longest
// number at first, without a leading "+" or white space ("0x1p3" reads as 0 up to the "x"; a hex
// text has no "0x" and no sign). On result_out_of_range and invalid_argument *value is left as
// it was. The C library also reports subnormal results as out of range; from_chars only those
// that come out as zero or infinite. A NaN comes out as the quiet NaN of its sign, whatever
// "nan(...)" holds.
inline std::from_chars_result read_float_chars_c(const char* first, const char* last, float* value,
                                                 std::chars_format format) {
  return float_chars_detail::read_chars_c(first, last, value, format);
}

inline std::from_chars_result read_double_chars_c(const char* first, const char* last,
                                                  double* value, std::chars_format format) {
  return float_chars_detail::read_chars_c(first, last, value, format);
}

namespace float_chars_detail {

// Adds one in the last digit of the mantissa of a "%e" text. Returns 0 when the carry would run
// past the first digit.
inline int increment_mantissa(char* text) {
  char* e = std::strchr(text, 'e');
  for (char* p = e - 1; p >= text; --p) {
    if (*p == '.') {
      continue;
    }
    if (*p != '9') {
      ++*p;
      return 1;
    }
    *p = '0';
  }
  return 0;
}

}  // namespace float_chars_detail

// As std::to_chars(first, last, value, chars_format::scientific) for a finite float: the fewest
// significant digits that read back as value, the nearest of them to it, as "d.ddde+XX".
inline std::to_chars_result write_shortest_scientific_c(char* first, char* last, float value) {
  constexpr int max_float_precision = 8;  // nine significant digits identify every float
  char text[32];
  int length = 0;
  for (int precision = 0; precision <= max_float_precision; ++precision) {
    length = std::snprintf(text, sizeof text, "%.*e", precision, static_cast<double>(value));
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof text) {
      return {last, std::errc::value_too_large};
    }
    if (std::strtof(text, nullptr) == value) {
      break;
    }
    // Just above a power of two the gap to the next float down is half that to the next one
    // up: the nearest text may fall below the float's range while the next one up lies within.
    double nearest = std::strtod(text, nullptr);
    double magnitude = std::fabs(static_cast<double>(value));
    if (std::fabs(nearest) < magnitude) {
      char above[sizeof text];
      std::memcpy(above, text, sizeof text);
      if (float_chars_detail::increment_mantissa(above) && std::strtof(above, nullptr) == value) {
        std::memcpy(text, above, sizeof text);
        break;
      }
    }
  }
  if (last - first < length) {
    return {last, std::errc::value_too_large};
  }
  std::memcpy(first, text, static_cast<std::size_t>(length));
  return {first + length, std::errc()};
}

// As std::to_chars(first, last, value, chars_format::fixed, 0) for a finite whole number: its
// exact decimal digits.
inline std::to_chars_result write_whole_number_c(char* first, char* last, double value) {
  constexpr std::size_t whole_text_size = 320;  // the largest double has 309 digits
  char text[whole_text_size];
  int length = std::snprintf(text, sizeof text, "%.0f", value);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof text || last - first < length) {
    return {last, std::errc::value_too_large};
  }
  std::memcpy(first, text, static_cast<std::size_t>(length));
  return {first + length, std::errc()};
}

// What the conversions call: the standard library's functions where it has them.
#if defined(__cpp_lib_to_chars)
inline std::from_chars_result read_float_chars(const char* first, const char* last, float* value,
                                               std::chars_format format) {
  return std::from_chars(first, last, *value, format);
}
inline std::from_chars_result read_double_chars(const char* first, const char* last,
                                                double* value) {
  return std::from_chars(first, last, *value, std::chars_format::general);
}
inline std::to_chars_result write_shortest_scientific(char* first, char* last, float value) {
  return std::to_chars(first, last, value, std::chars_format::scientific);
}
inline std::to_chars_result write_whole_number(char* first, char* last, double value) {
  return std::to_chars(first, last, value, std::chars_format::fixed, 0);
}
#else
inline std::from_chars_result read_float_chars(const char* first, const char* last, float* value,
                                               std::chars_format format) {
  return read_float_chars_c(first, last, value, format);
}
inline std::from_chars_result read_double_chars(const char* first, const char* last,
                                                double* value) {
  return read_double_chars_c(first, last, value, std::chars_format::general);
}
inline std::to_chars_result write_shortest_scientific(char* first, char* last, float value) {
  return write_shortest_scientific_c(first, last, value);
}
inline std::to_chars_result write_whole_number(char* first, char* last, double value) {
  return write_whole_number_c(first, last, value);
}
#endif
