// Number texts both ways. The first four bytes, taken as a float's bits, go through format_number,
// and so does every value read: the text must read back to within half of its last place. The
// whole input, taken as text, goes through read_number and glibc's strtof, which must agree on
// the value and on where the number ends, but for the two differences read_number documents.
#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "face_line.h"
#include "fuzz_check.h"

namespace {

// The longest number read_number is given from a face text: the whole text.
constexpr std::size_t max_compared_text = max_face_text;

// What format_number must take for a value within 0.0001 of an integer, computed as it is
// described: in single precision, the bound itself excluded.
constexpr float integer_tolerance = 0.0001f;

int is_space_byte(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// 1 when text has the form of a number text: an integer ("0", "-16", never "-0" or a leading
// zero), a number with exactly three decimals ("0.062", "-0.000"), or "nan", "inf", "-inf".
int is_number_text(std::string_view text) {
  if (text == "nan" || text == "inf" || text == "-inf") {
    return 1;
  }
  std::size_t i = text.starts_with('-') ? 1 : 0;
  std::size_t digits_begin = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    ++i;
  }
  std::size_t digits = i - digits_begin;
  if (digits == 0 || (digits > 1 && text[digits_begin] == '0')) {
    return 0;
  }
  if (i == text.size()) {
    return text != "-0";
  }
  if (text.size() - i != 4 || text[i] != '.') {
    return 0;
  }
  for (++i; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') {
      return 0;
    }
  }
  return 1;
}

void fail_number(const char* what, float value, std::string_view text) {
  std::fprintf(stderr, "value %a (bits 0x%08x)\n", static_cast<double>(value),
               std::bit_cast<std::uint32_t>(value));
  print_text("number text", text);
  fail_invariant(what);
}

// The exact decimal digits of an integral float, by glibc's printf: a second opinion on the
// integer branch, which prints without it.
std::string exact_integer(float rounded) {
  char digits[number_text_size];
  int length = std::snprintf(digits, sizeof digits, "%.0f", static_cast<double>(rounded));
  check(length > 0 && static_cast<std::size_t>(length) < sizeof digits, "snprintf failed");
  return std::string(digits, static_cast<std::size_t>(length));
}

void check_number_text(float value) {
  char text_data[number_text_size];
  std::memset(text_data, '#', sizeof text_data);
  std::size_t length = format_number(value, text_data);
  if (length == 0 || length > max_number_text) {
    fail_number("a number text is empty or longer than max_number_text", value,
                std::string_view(text_data, length < number_text_size ? length : 0));
  }
  std::string_view text(text_data, length);
  if (std::isnan(value)) {
    if (text != "nan") {
      fail_number("a NaN is not written \"nan\"", value, text);
    }
    return;
  }
  if (std::isinf(value)) {
    if (text != (value < 0.0f ? "-inf" : "inf")) {
      fail_number("an infinity is not written \"inf\" or \"-inf\"", value, text);
    }
    return;
  }
  if (!is_number_text(text)) {
    fail_number("a number text has neither the integer nor the three-decimal form", value, text);
  }
  float read = 0.0f;
  if (read_number(text.data(), text.data() + text.size(), &read) != text.data() + text.size()) {
    fail_number("a number text does not read back whole", value, text);
  }

  float rounded = std::round(value);
  int is_integer = std::fabs(value - rounded) < integer_tolerance;
  if (is_integer != (text.find('.') == std::string_view::npos)) {
    fail_number("the integer form is not taken exactly within 0.0001 of an integer", value, text);
  }
  if (is_integer) {
    // The integer exactly, its zero without a sign; it reads back as that integer.
    std::string digits = rounded == 0.0f ? "0" : exact_integer(rounded);
    if (text != digits) {
      fail_number("an integer text is not the exact nearest integer", value, text);
    }
    if (read != rounded) {
      fail_number("an integer text does not read back as its integer", value, text);
    }
    return;
  }

  // Three decimals: thousandths k with |value| * 1000 within 0.5 of k, an exact tie going to the
  // even k. The product is exact in double: 24 significant bits times 10.
  if ((text[0] == '-') != (value < 0.0f)) {
    fail_number("a three-decimal text has the wrong sign", value, text);
  }
  std::uint64_t thousandths = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      thousandths = thousandths * 10 + static_cast<std::uint64_t>(c - '0');
    }
  }
  double scaled = std::fabs(static_cast<double>(value)) * 1000.0;
  double distance = std::fabs(scaled - static_cast<double>(thousandths));
  if (distance > 0.5 || (distance == 0.5 && thousandths % 2 != 0)) {
    fail_number("a three-decimal text is not the value rounded half to even", value, text);
  }
  // Read back, the text is within half a thousandth of the value, and the reading adds at most
  // half a unit in the last place of the float read.
  double slack = 0.0005 + static_cast<double>(std::fabs(read)) * 0x1p-24;
  if (std::fabs(static_cast<double>(read) - static_cast<double>(value)) > slack) {
    fail_number("a three-decimal text does not read back within half its last place", value, text);
  }
}

// The float nearest to the value of the number at text, by way of strtold: its 64 significant
// bits round to the right float unless they land exactly halfway between two floats, where the
// value itself may lie to either side; then this returns 0 and no opinion.
int read_correctly_rounded(const char* text, float* value) {
  long double wide = std::strtold(text, nullptr);
  float narrow = static_cast<float>(wide);
  if (std::isnan(wide)) {
    return 0;
  }
  if (static_cast<long double>(narrow) == wide) {
    *value = narrow;
    return 1;
  }
  long double halfway = 0.0L;
  if (std::isinf(narrow)) {
    halfway = std::copysign(static_cast<long double>(FLT_MAX) + 0x1p103L, wide);
  } else {
    float neighbour =
        std::nextafter(narrow, wide < static_cast<long double>(narrow) ? -INFINITY : INFINITY);
    halfway = (static_cast<long double>(narrow) + static_cast<long double>(neighbour)) / 2.0L;
  }
  if (wide == halfway) {
    return 0;
  }
  *value = narrow;
  return 1;
}

// read_number against strtof on the same bytes; text is zero-terminated after its size.
void compare_with_strtof(const std::string& text) {
  const char* begin = text.c_str();
  char* strtof_end = nullptr;
  float expected = std::strtof(begin, &strtof_end);
  constexpr std::uint32_t untouched_bits = 0x7fa5a5a5u;  // a NaN no reading makes
  float value = std::bit_cast<float>(untouched_bits);
  const char* end = read_number(begin, begin + text.size(), &value);
  check(skip_number(begin, begin + text.size()) == end,
        "skip_number ends the number elsewhere than read_number");
  if (strtof_end == begin) {
    if (end != nullptr) {
      print_text("text", text);
      fail_invariant("read_number reads a number where strtof reads none");
    }
    check(std::bit_cast<std::uint32_t>(value) == untouched_bits,
          "read_number changes the value when it reads no number");
    return;
  }
  if (end == nullptr) {
    print_text("text", text);
    fail_invariant("read_number reads no number where strtof reads one");
  }
  std::size_t length = static_cast<std::size_t>(end - begin);
  std::size_t strtof_length = static_cast<std::size_t>(strtof_end - begin);
  int both_nan = std::isnan(expected) && std::isnan(value);
  if (!both_nan && std::bit_cast<std::uint32_t>(expected) != std::bit_cast<std::uint32_t>(value)) {
    // glibc 2.36's strtof misrounds some hexadecimal numbers just above half the smallest
    // subnormal ("0x1.000001p-150" gives 0): where an exact reading sides with read_number, the
    // fault is strtof's.
    float exact = 0.0f;
    if (read_correctly_rounded(begin, &exact) &&
        std::bit_cast<std::uint32_t>(exact) == std::bit_cast<std::uint32_t>(value)) {
      check_number_text(value);
      return;
    }
    print_text("text", text);
    std::fprintf(stderr, "strtof %a, read_number %a\n", static_cast<double>(expected),
                 static_cast<double>(value));
    fail_invariant("read_number and strtof read different values");
  }
  // strtof also takes "nan(...)"; read_number ends the NaN after its three letters.
  int nan_payload =
      both_nan && strtof_length > length && text[length] == '(' && text[strtof_length - 1] == ')';
  if (length != strtof_length && !nan_payload) {
    print_text("text", text);
    std::fprintf(stderr, "strtof takes %zu bytes, read_number %zu\n", strtof_length, length);
    fail_invariant("read_number and strtof end the number at different bytes");
  }
  check_number_text(value);
}

}  // namespace

// The shortest text of a finite float: at most max_shortest_text bytes, no exponent and no "-0",
// read back as the same float, with the significant digits of to_chars' shortest scientific form;
// and text_value is that text read in double precision.
void check_shortest_text(float value) {
  if (!std::isfinite(value)) {
    return;
  }
  char text_data[shortest_text_size];
  std::size_t length = format_shortest_number(value, text_data);
  std::string_view text(text_data, length <= max_shortest_text ? length : 0);
  if (length == 0 || length > max_shortest_text) {
    fail_number("a shortest text is empty or longer than max_shortest_text", value, text);
  }
  if (text.find_first_not_of("-0123456789.") != std::string_view::npos || text == "-0") {
    fail_number("a shortest text has an exponent or a signed zero", value, text);
  }
  float read = 0.0f;
  std::from_chars_result back = std::from_chars(text.data(), text.data() + length, read);
  if (back.ptr != text.data() + length || !(read == value)) {
    fail_number("a shortest text does not read back as its float", value, text);
  }
  if (value == 0.0f) {
    if (text != "0") {
      fail_number("a zero's shortest text is not \"0\"", value, text);
    }
    return;
  }
  char scientific[32];
  std::to_chars_result end = std::to_chars(scientific, scientific + sizeof scientific, value,
                                           std::chars_format::scientific);
  std::string expected_digits;
  for (const char* p = scientific; p < end.ptr && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') {
      expected_digits += *p;
    }
  }
  std::string digits(text.substr(text.find_first_not_of("-0.")));
  digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
  digits.erase(digits.find_last_not_of('0') + 1);
  expected_digits.erase(expected_digits.find_last_not_of('0') + 1);
  if (digits != expected_digits) {
    fail_number("a shortest text does not have the shortest digits", value, text);
  }
  double exact = 0.0;
  (void)std::from_chars(text.data(), text.data() + length, exact);
  if (!(text_value(value) == exact)) {
    fail_number("text_value is not the shortest text read in double precision", value, text);
  }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, data, size < sizeof bits ? size : sizeof bits);
  check_number_text(std::bit_cast<float>(bits));
  check_shortest_text(std::bit_cast<float>(bits));

  // strtof skips leading white space, read_number does not: such texts are not compared.
  if (size == 0 || size > max_compared_text || is_space_byte(static_cast<char>(data[0]))) {
    return 0;
  }
  compare_with_strtof(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
