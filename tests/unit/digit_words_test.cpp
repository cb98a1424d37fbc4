#include "digit_words.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>

namespace {

int is_white(int c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// Calls check(bytes, value, position) with every byte value at every position of a word, 16
// times each, the bytes after it random and those before it random too, or random digits with
// digits_before.
template <typename Check>
void for_every_byte_at_every_position(std::uint64_t seed, int digits_before, Check check) {
  std::mt19937_64 random(seed);
  for (int value = 0; value < 256; ++value) {
    for (int position = 0; position < 8; ++position) {
      for (int round = 0; round < 16; ++round) {
        char bytes[8];
        std::uint64_t noise = random();
        std::memcpy(bytes, &noise, sizeof bytes);
        for (int i = 0; digits_before && i < position; ++i) {
          bytes[i] = static_cast<char>('0' + random() % 10);
        }
        bytes[position] = static_cast<char>(value);
        check(bytes, value, position);
      }
    }
  }
}

// Every byte value at every position of a word, among random neighbours: the flag of each byte
// depends on that byte alone, whatever its neighbours, high bytes and zeros included.
TEST(ByteWords, FlagExactlyTheBytesOfTheirKind) {
  for_every_byte_at_every_position(8, 0, [](const char* bytes, int, int) {
    std::uint64_t word = load_word(bytes);
    std::uint64_t white = white_bytes(word);
    std::uint64_t line_feeds = bytes_equal_to(word, '\n');
    for (int i = 0; i < 8; ++i) {
      int byte = static_cast<unsigned char>(bytes[i]);
      SCOPED_TRACE(byte);
      EXPECT_EQ(is_white(byte) ? 0x80u : 0u, (white >> (8 * i)) & 0xffu);
      EXPECT_EQ(byte == '\n' ? 0x80u : 0u, (line_feeds >> (8 * i)) & 0xffu);
    }
  });
}

int leading_digits(const char* bytes, int from) {
  int count = from;
  while (count < 8 && bytes[count] >= '0' && bytes[count] <= '9') {
    ++count;
  }
  return count;
}

// Every byte value at every position after a run of random digits, random bytes after it: the
// count stops at the first byte that is no digit, whatever the bytes after it carry into. A "-"
// first counts as a digit for count_sign_and_digits, and only there.
TEST(DigitWords, CountTheDigitsBeforeAnyOtherByte) {
  for_every_byte_at_every_position(9, 1, [](char* bytes, int value, int position) {
    SCOPED_TRACE(testing::Message() << value << " at " << position);
    std::uint64_t word = load_word(bytes);
    EXPECT_EQ(leading_digits(bytes, 0), count_leading_digits(word));
    EXPECT_EQ(leading_digits(bytes, 0), count_sign_and_digits(word, 0));
    bytes[0] = '-';
    EXPECT_EQ(leading_digits(bytes, 1), count_sign_and_digits(load_word(bytes), 1));
  });
}

TEST(DigitWords, CountAndValueTheLeadingDigits) {
  const struct {
    const char* bytes;  // eight bytes
    int digits;
    std::uint64_t value;
  } cases[] = {
      {"12345678", 8, 12345678},
      {"1234567 ", 7, 1234567},
      {"0000064)", 7, 64},
      {"9.5     ", 1, 9},
      {"-1      ", 0, 0},
      {"/:09 x  ", 0, 0},
      {"0\xb0"
       "12345",
       1, 0},
      {"80\0"
       "12345",
       2, 80},
      // Up to four digits are joined in the word's low half, whatever lies beyond them.
      {"9999 999", 4, 9999},
      {"1344)999", 4, 1344},
      {"0064.999", 4, 64},
      {"705 9999", 3, 705},
      {"10.99999", 2, 10},
      {"7 999999", 1, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::uint64_t word = load_word(c.bytes);
    ASSERT_EQ(c.digits, count_leading_digits(word));
    EXPECT_EQ(c.value, digits_value(word, c.digits));
  }
}

}  // namespace
