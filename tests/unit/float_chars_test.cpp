// The C library's floating-point text, which the browser build uses where its standard library
// has no floating-point charconv, against the standard library's own on this build.
#include "float_chars.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace {

std::string shortest_c(float value) {
  char text[64];
  std::to_chars_result end = write_shortest_scientific_c(text, text + sizeof text, value);
  EXPECT_EQ(std::errc(), end.ec);
  return std::string(text, end.ptr);
}

std::string shortest_std(float value) {
  char text[64];
  std::to_chars_result end =
      std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
  return std::string(text, end.ptr);
}

std::uint32_t next_random(std::uint64_t* state) {
  *state = *state * 6364136223846793005u + 1442695040888963407u;
  return static_cast<std::uint32_t>(*state >> 32);
}

}  // namespace

// Above a power of two the gap to the float below is half the gap above, the one place where the
// nearest text of a length may miss the float while another of that length reads back; every
// power of two, subnormal ones included, and their neighbours, then a sweep of random bits.
TEST(FloatChars, ShortestTextIsTheStandardLibrarysOne) {
  for (int exponent = -149; exponent <= 127; ++exponent) {
    float power = std::ldexp(1.0f, exponent);
    for (float value : {power, std::nextafter(power, 0.0f),
                        std::nextafter(power, std::numeric_limits<float>::infinity())}) {
      SCOPED_TRACE(exponent);
      ASSERT_EQ(shortest_std(value), shortest_c(value));
    }
  }
  std::uint64_t state = 20;
  for (int i = 0; i < 200000; ++i) {
    float value = std::bit_cast<float>(next_random(&state));
    if (!std::isfinite(value)) {
      continue;
    }
    ASSERT_EQ(shortest_std(value), shortest_c(value)) << std::bit_cast<std::uint32_t>(value);
  }
}

TEST(FloatChars, WholeNumbersAreExact) {
  for (double value : {0.0, 9223372036854775808.0, 3.4028234663852886e38, 1e300}) {
    char expected[400];
    char text[400];
    std::to_chars_result want =
        std::to_chars(expected, expected + sizeof expected, value, std::chars_format::fixed, 0);
    std::to_chars_result got = write_whole_number_c(text, text + sizeof text, value);
    EXPECT_EQ(std::string(expected, want.ptr), std::string(text, got.ptr));
  }
}

// The texts a face line may hand to the readers: where each stops, what it reads, and the edges
// of the range, where the C library's notion of out of range is wider than from_chars'.
TEST(FloatChars, ReadsWhatFromCharsReads) {
  const char* texts[] = {
      "64",
      "-0.707107",
      "1e3",
      "1E+3x",
      ".5",
      "5.",
      "-.5e-2",
      "0x1p3",
      "-0X10",
      "inf",
      "-INF",
      "infinity",
      "nan",
      "nan(12)",
      "+5",
      " 5",
      "-",
      ".",
      "e5",
      "x",
      "1e",
      "1e+",
      "1e400",
      "1e-400",
      "1e-40",
      "1e-46",
      "3.4028236e38",
      "3.4028234e38",
      "1.17549435e-38",
      "2e-45",
      "0.000000000000000000000000000000000000000000000000001",
      "123456789012345678901234567890",
      "4.9406564584124654e-324",
      "2.4703282292062328e-324",
      "1.7976931348623158e308",
      "1.7976931348623159e308",
      "0",
      "-0",
      "00012.5000e0001",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    std::string_view view(text);
    float want_float = -1.0f;
    float got_float = -1.0f;
    std::from_chars_result want = std::from_chars(view.data(), view.data() + view.size(),
                                                  want_float, std::chars_format::general);
    std::from_chars_result got = read_float_chars_c(view.data(), view.data() + view.size(),
                                                    &got_float, std::chars_format::general);
    EXPECT_EQ(want.ec, got.ec);
    EXPECT_EQ(want.ptr, got.ptr);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(want_float), std::bit_cast<std::uint32_t>(got_float));
    double want_double = -1.0;
    double got_double = -1.0;
    want = std::from_chars(view.data(), view.data() + view.size(), want_double);
    got = read_double_chars_c(view.data(), view.data() + view.size(), &got_double,
                              std::chars_format::general);
    EXPECT_EQ(want.ec, got.ec);
    EXPECT_EQ(want.ptr, got.ptr);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(want_double), std::bit_cast<std::uint64_t>(got_double));
  }
}

// Hex texts as the number reader hands them: the digits after "0x", with an exponent or not.
TEST(FloatChars, ReadsHexAsFromCharsReads) {
  const char* texts[] = {"1p3",    "1.8",           "A.Bp-2", "ffffffp104",    "1p128", "1p-150",
                         "1p-149", "0.000001p-120", "0",      "1.fffffffp127", "g",     "p3"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    std::string_view view(text);
    float want_float = -1.0f;
    float got_float = -1.0f;
    std::from_chars_result want =
        std::from_chars(view.data(), view.data() + view.size(), want_float, std::chars_format::hex);
    std::from_chars_result got = read_float_chars_c(view.data(), view.data() + view.size(),
                                                    &got_float, std::chars_format::hex);
    EXPECT_EQ(want.ec, got.ec);
    EXPECT_EQ(want.ptr, got.ptr);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(want_float), std::bit_cast<std::uint32_t>(got_float));
  }
}
