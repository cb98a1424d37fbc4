// Decimal digits eight at a time: a number text's bytes taken as one 64-bit word, the first byte
// lowest, so that counting and valuing a run of digits needs no loop and no branch.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

inline std::uint64_t load_word(const char* p) {
  static_assert(std::endian::native == std::endian::little);
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// A word with byte in each of its eight bytes.
constexpr std::uint64_t every_byte(std::uint8_t byte) {
  return 0x0101010101010101u * byte;
}

// Bit 7 of each byte of the result is set when that byte of word is byte, and no other bit. The
// byte is zero after the xor; adding 0x7f to its low bits sets its high bit unless all were zero,
// and no carry leaves a byte.
inline std::uint64_t bytes_equal_to(std::uint64_t word, std::uint8_t byte) {
  constexpr std::uint64_t low_bits = every_byte(0x7f);
  std::uint64_t x = word ^ every_byte(byte);
  return ~(((x & low_bits) + low_bits) | x | low_bits);
}

// The same for the bytes that are white space: a blank, or tab to CR (9 to 13). Of the bytes
// below 0x80, adding 0x77 sets the high bit from 9 on, adding 0x72 from 14 on.
inline std::uint64_t white_bytes(std::uint64_t word) {
  constexpr std::uint64_t low_bits = every_byte(0x7f);
  std::uint64_t low = word & low_bits;
  std::uint64_t control = (low + every_byte(0x80 - '\t')) & ~(low + every_byte(0x80 - '\r' - 1)) &
                          ~word & every_byte(0x80);
  return bytes_equal_to(word, ' ') | control;
}

// How many bytes of the word, from the first, are decimal digits: 0 to 8. A byte is no digit when,
// taken apart from "0", it is 10 or more: its high half is set, or adding 6 sets it. The
// addition's carries only run into later bytes, which the first byte that is no digit already
// hides.
inline int count_leading_digits(std::uint64_t word) {
  std::uint64_t x = word ^ every_byte('0');
  std::uint64_t not_digit = (x | (x + every_byte(0x06))) & every_byte(0xf0);
  return std::countr_zero(not_digit) / 8;
}

// The same for a number's word whose first byte is a "-" when negative is 1: that byte is counted
// with the digits after it. The sign's flag is left out by the mask that keeps the flags, made
// from the sign while the word is taken apart, so that the count waits on the load alone.
inline int count_sign_and_digits(std::uint64_t word, int negative) {
  std::uint64_t x = word ^ every_byte('0');
  std::uint64_t flags = every_byte(0xf0) << (8 * negative);
  return std::countr_zero((x | (x + every_byte(0x06))) & flags) / 8;
}

// The value of the word's first count digits (count 0 to 8), the first digit leading: the digits
// are moved to the word's end so that zeros lead, then joined by pairs, fours and eights.
[[gnu::always_inline]] inline std::uint64_t digits_value(std::uint64_t word, int count) {
  std::uint64_t x = word ^ every_byte('0');
  if (count <= 4) [[likely]] {
    // Most numbers of a map: the same in the low half, whose two pairs are joined by one product,
    // (a + b * 2^16) * (1 + 100 * 2^16) holding 100 a + b in its third and fourth bytes.
    std::uint64_t low = (x << (32 - 8 * count)) & 0xffffffffu;
    low = low * 10 + (low >> 8);
    return (((low & 0x00ff00ffu) * 0x00640001u) >> 16) & 0xffffu;
  }
  int shift = 32 - 4 * count;  // 64 - 8 * count in two steps: a shift by 64 is undefined
  x = (x << shift) << shift;
  x = x * 10 + (x >> 8);
  return (((x & 0x000000ff000000ffu) * 0x000f424000000064u) +
          (((x >> 16) & 0x000000ff000000ffu) * 0x0000271000000001u)) >>
         32;
}

// -magnitude when negative is 1: the sign bit flipped, as negation does, without a branch on a
// sign that follows no pattern.
inline float with_sign(float magnitude, int negative) {
  std::uint32_t bits = std::bit_cast<std::uint32_t>(magnitude);
  return std::bit_cast<float>(bits ^ static_cast<std::uint32_t>(negative) << 31);
}

// Exact powers of ten: a float holds 10^k exactly up to k = 10.
constexpr int max_exact_power_of_ten = 10;
constexpr float exact_powers_of_ten[max_exact_power_of_ten + 1] = {
    1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
constexpr std::uint64_t powers_of_ten[9] = {1,      10,      100,      1000,     10000,
                                            100000, 1000000, 10000000, 100000000};
// The largest mantissa that a float holds exactly, with every smaller one.
constexpr std::uint64_t max_exact_mantissa = 1u << 24;

// Powers of ten that a double holds exactly: up to 10^22.
constexpr int max_exact_double_power_of_ten = 22;
constexpr double exact_double_powers_of_ten[max_exact_double_power_of_ten + 1] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// Mantissas that a double holds exactly.
constexpr std::uint64_t max_exact_double_mantissa = std::uint64_t{1} << 53;

// mantissa / 10^decimals (mantissa below 2^53, decimals up to 15) as the float nearest the exact
// quotient: the double division is correctly rounded, and rounding the double to float then gives
// the float nearest the quotient, since a float halfway point is a double and the quotient lies
// on the same side of it as its double, unless the double is that halfway point itself. Then the
// quotient may lie on either side, and 0 is returned; else 1 and *value.
inline int divide_to_float(std::uint64_t mantissa, int decimals, float* value) {
  double quotient = static_cast<double>(mantissa) / exact_double_powers_of_ten[decimals];
  // A double's 52 fraction bits against a float's 23: the 29 bits below are 1 and 28 zeros at
  // a halfway point. The quotient is a normal number far from the range's ends.
  constexpr std::uint64_t below_float = (std::uint64_t{1} << 29) - 1;
  constexpr std::uint64_t halfway = std::uint64_t{1} << 28;
  if ((std::bit_cast<std::uint64_t>(quotient) & below_float) == halfway) {
    return 0;
  }
  *value = static_cast<float>(quotient);
  return 1;
}
