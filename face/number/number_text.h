// The text of the numbers of a face line: read as floats, written back as their number text or
// their shortest text, and read as map compilers read them, in double precision. Nothing here
// knows of face lines; what face/ builds on it is in face_line.h.
//
// Every function works on byte ranges and fixed buffers: a text is counted, not zero-terminated.
// Nothing allocates, throws or prints.
#pragma once

#include <cstddef>
#include <string_view>

// The longest number text: "-340282346638528859811704183484516925440", the largest float.
constexpr std::size_t max_number_text = 40;
constexpr std::size_t number_text_size = 48;  // a number text and room to spare
// The longest shortest text: "-0.000000000000000000000000000000000000000000001", the least
// float with its sign (found by writing every float below 2^-97).
constexpr std::size_t max_shortest_text = 48;
constexpr std::size_t shortest_text_size = 64;

// Writes the number text of value into text (number_text_size bytes) and returns its length; the
// text is not zero-terminated. A value within 0.0001 of an integer is written as that integer
// ("16", "-3", "10000000000"), any other value with three decimals, rounded half to even
// ("0.062", "-8.500"). A zero never shows its sign; infinities are "inf" and "-inf", every NaN is
// "nan".
std::size_t format_number(float value, char* text);

// Writes the shortest text that reads back as value into text (shortest_text_size bytes), without
// an exponent, and returns its length: "0.70710677", "64", "0.5", "-8.5",
// "340282350000000000000000000000000000000". A zero never shows its sign; infinities and NaN are
// written as format_number writes them.
std::size_t format_shortest_number(float value, char* text);

// The value that a reader in double precision takes from the shortest text of value: what a map
// compiler sees of a number written so.
double text_value(float value);

// Reads one number at p, as strtof reads it: an optional sign, then a decimal number ("12",
// "-0.5", ".5", "1.", "2e-3"), a hexadecimal one ("0x1.8p3"), "inf" or "infinity", or "nan", in
// any letter case; the result is correctly rounded, out of range magnitudes give an infinity or
// zero. The number ends at the first byte that cannot continue it: "1e" reads 1 and leaves "e",
// "0x" reads 0 and leaves "x", "nan(1)" reads NaN and leaves "(1)". Returns the end of the number,
// or nullptr when no number starts at p; *value is then untouched.
const char* read_number(const char* p, const char* end, float* value);

// Where read_number would end the number at p, or nullptr when it reads none; the value is not
// worked out where the number's end is plain to see: digits with at most one point, an optional
// sign before them, not followed by an "e" or an "x".
const char* skip_number(const char* p, const char* end);

// ---- The numbers as compilers read them

// What a number's text says of the double compilers read from it and its float's shortest text.
enum number_form {
  short_decimal,  // at most six significant digits: the shortest text reads as the same value
  long_decimal,   // the shortest text may read as another value; the text may be copied
  other_form,     // "1e3", "inf": never copied
};

struct compiled_number {
  double value;
  number_form form;
};

// Reads the number at the start of text as map compilers read it, in double precision: the
// decimals editors write ("-12", "0.707107", "986.66666666", "+.5") as m / 10^k with m below 2^53
// and k at most 22, one correctly rounded division of exact doubles; any other number as
// std::from_chars reads it ("1e-3", "123456789012345678901234", "inf", "nan", and the "0" of
// "0x10"). Returns the length of the number, or 0 when none starts the text ("+1e3", ".", "x");
// *number is then untouched.
std::size_t read_compiled_number(std::string_view text, compiled_number* number);
