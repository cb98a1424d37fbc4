#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "digit_words.h"
#include "face_fields.h"
#include "face_line.h"

namespace {

// The number text written for a number field, read as a face line reads it.
std::string number_text_of(const char* field) {
  float value = -12345.0f;
  const char* end = field + std::strlen(field);
  if (read_number(field, end, &value) != end) {
    return "(not read whole)";
  }
  char text[number_text_size];
  return std::string(text, format_number(value, text));
}

struct text_case {
  const char* field;  // a number field as a map holds it
  const char* text;   // its number text
};

void expect_number_texts(std::initializer_list<text_case> cases) {
  for (const text_case& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(c.text, number_text_of(c.field));
  }
}

std::string number_text_of_bits(std::uint32_t bits) {
  char text[number_text_size];
  return std::string(text, format_number(std::bit_cast<float>(bits), text));
}

// A value within 0.0001 of an integer is written as that integer; the bound is strict.
TEST(FormatNumber, WritesNearIntegersAsIntegers) {
  expect_number_texts({
      {"0", "0"},
      {"-0", "0"},  // a zero's sign never shows
      {"0.00004", "0"},
      {"-0.00004", "0"},
      {"16.00001", "16"},
      {"2.9999", "3"},      // its float lies less than 0.0001 below 3
      {"0.0001", "0.000"},  // its float is the bound itself, which is not below it
      {"-64", "-64"},
      {"1e7", "10000000"},
      {"0x10", "16"},
      {"2147483647", "2147483648"},  // the nearest float is 2^31
      {"2147483648", "2147483648"},
      {"-2147483648", "-2147483648"},
      {"1e10", "10000000000"},
      {"-1e10", "-10000000000"},
      {"9223372036854775808", "9223372036854775808"},  // 2^63: beyond a 64-bit integer
      {"3.4028235e38", "340282346638528859811704183484516925440"},
      {"-3.4028235e38", "-340282346638528859811704183484516925440"},
  });
}

// Other values get three decimals of their exact float value, ties to even; a negative value
// keeps its "-" even when every digit is zero.
TEST(FormatNumber, WritesThreeDecimalsRoundedHalfToEven) {
  expect_number_texts({
      {"3.0002", "3.000"},
      {"-0.0003", "-0.000"},
      {"2.5", "2.500"},
      {"-8.5", "-8.500"},
      {"0.0005", "0.001"},  // its float lies just above the halfway point
      {"0.0025", "0.002"},  // and this one just below
      {"0.0625", "0.062"},  // exactly halfway: to even
      {"0.1875", "0.188"},
      {"-0.0625", "-0.062"},
      {"1234567.8", "1234567.750"},  // the nearest float
      {"8388607.5", "8388607.500"},
      {"-8388607.5", "-8388607.500"},
      {"0.707107", "0.707"},
      {"-0.333333", "-0.333"},
  });
}

TEST(FormatNumber, WritesInfinitiesAndNanAsWords) {
  expect_number_texts({
      {"inf", "inf"},
      {"INF", "inf"},
      {"1e39", "inf"},
      {"-Infinity", "-inf"},
      {"nan", "nan"},
      {"-nan", "nan"},
      {"NaN", "nan"},
      {"-1e39", "-inf"},
  });
  EXPECT_EQ("nan", number_text_of_bits(0xffc00001u));  // a NaN with its sign bit and a payload
  EXPECT_EQ("nan", number_text_of_bits(0x7f800001u));  // a signalling NaN
}

// The tiniest floats: within 0.0001 of zero, so "0" whatever their sign.
TEST(FormatNumber, WritesSubnormalsAsZero) {
  EXPECT_EQ("0", number_text_of_bits(0x00000001u));
  EXPECT_EQ("0", number_text_of_bits(0x80000001u));
  EXPECT_EQ("0", number_text_of_bits(0x007fffffu));
}

// The three decimals are those the C library prints for the float's exact value, which it
// rounds half to even: for random floats of every size up to 2^23, for the halfway points of the
// thousandths below 10 and around it, where the units alone come before the point, for the
// eighths up to 11 and their neighbours, and for the largest three-decimal values.
TEST(FormatNumber, WritesTheThreeDecimalsPrintfWrites) {
  std::vector<float> values = {9.9995f,  9.9994f,    9.9996f,     10.0005f,  0.0625f,   9.0625f,
                               10.0625f, 8388607.5f, -8388607.5f, 99999.99f, 100000.01f};
  for (int sixteenths = 1; sixteenths < 160; sixteenths += 2) {
    values.push_back(static_cast<float>(sixteenths) / 16.0f);  // every thousandth tie below 10
  }
  for (int eighths = -88; eighths <= 88; ++eighths) {  // eighths, written without the rounding
    float value = static_cast<float>(eighths) / 8.0f;
    values.insert(values.end(),
                  {value, std::nextafter(value, -100.0f), std::nextafter(value, 100.0f)});
  }
  std::mt19937 random(220);
  std::uniform_int_distribution<std::uint32_t> magnitude_bits(
      std::bit_cast<std::uint32_t>(1e-4f), std::bit_cast<std::uint32_t>(0x1p23f));
  std::uniform_real_distribution<float> below_ten(0.0f, 10.0f);
  for (int i = 0; i < 100000; ++i) {
    float sign = (i & 1) ? -1.0f : 1.0f;
    values.push_back(sign * std::bit_cast<float>(magnitude_bits(random)));
    values.push_back(sign * below_ten(random));
  }
  for (float value : values) {
    if (std::fabs(value - std::round(value)) < 0.0001f) {
      continue;  // written as an integer
    }
    char text[number_text_size];
    std::string written(text, format_number(value, text));
    char printed[64];
    ASSERT_GT(std::snprintf(printed, sizeof printed, "%.3f", static_cast<double>(value)), 0);
    if (written != printed) {
      ADD_FAILURE() << std::hexfloat << value << " gives " << written << ", not " << printed;
      return;
    }
  }
}

// The writer takes one-digit whole numbers inline and leaves the rest to format_number: the two
// must give the same text for the digits and their neighbours on either side, for -0, 10 and
// the words, and for random floats near those sizes and of every size.
TEST(FormatNumberInline, WritesWhatFormatNumberWrites) {
  std::vector<float> values = {-0.0f,
                               0.0f,
                               10.0f,
                               -10.0f,
                               9.5f,
                               -9.5f,
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(),
                               std::nanf(""),
                               std::numeric_limits<float>::denorm_min()};
  for (int digit = -10; digit <= 10; ++digit) {
    float whole = static_cast<float>(digit);
    values.push_back(whole);
    values.push_back(std::nextafter(whole, -20.0f));
    values.push_back(std::nextafter(whole, 20.0f));
    values.push_back(whole + 0.00005f);
  }
  std::mt19937 random(220);
  std::uniform_real_distribution<float> near_digits(-12.0f, 12.0f);
  std::uniform_int_distribution<std::uint32_t> any_bits;
  for (int i = 0; i < 100000; ++i) {
    values.push_back(near_digits(random));
    values.push_back(std::round(near_digits(random)));
    values.push_back(std::bit_cast<float>(any_bits(random)));
  }
  for (float value : values) {
    char inline_text[number_text_size];
    char text[number_text_size];
    std::string written(inline_text, format_number_inline(value, inline_text));
    std::string expected(text, format_number(value, text));
    if (written != expected) {
      ADD_FAILURE() << std::hexfloat << value << " gives " << written << ", not " << expected;
      return;
    }
  }
}

// The shortest text that reads back as the same float, without an exponent or a signed zero.
TEST(FormatShortestNumber, WritesTheShortestTextThatReadsBack) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {0.70710677f, "0.70710677"},
      {64.0f, "64"},
      {0.5f, "0.5"},
      {-8.5f, "-8.5"},
      {-0.0f, "0"},
      {0.1f, "0.1"},
      {1e-3f, "0.001"},
      {16777216.0f, "16777216"},
      {1e10f, "10000000000"},
      {3.4028235e38f, "340282350000000000000000000000000000000"},
      {-1.17549435e-38f, "-0.000000000000000000000000000000000000011754944"},
      {1.4e-45f, "0.000000000000000000000000000000000000000000001"},
      {1234.5677f, "1234.5677"},
      {-123456.7f, "-123456.7"},
      {std::numeric_limits<float>::infinity(), "inf"},
      {-std::numeric_limits<float>::infinity(), "-inf"},
      {-std::numeric_limits<float>::quiet_NaN(), "nan"},
  };
  for (const auto& c : cases) {
    char text[shortest_text_size];
    std::size_t length = format_shortest_number(c.value, text);
    EXPECT_EQ(c.text, std::string(text, length));
    EXPECT_LE(length, max_shortest_text);
  }
}

// The text has the digits of the general shortest algorithm, the nearest of the shortest, for
// the floats where a search of the decimals could go astray: powers of two, whose interval
// reaches half as far below them, their neighbours, the ends of the range searched without the
// general algorithm, and a spread of all floats between.
TEST(FormatShortestNumber, AgreesWithTheGeneralShortestAlgorithm) {
  std::vector<float> values;
  auto add_neighbours = [&values](float value, std::uint32_t steps) {
    std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    for (std::uint32_t b = bits - steps; b <= bits + steps; ++b) {
      values.push_back(std::bit_cast<float>(b));
    }
  };
  for (int e = -12; e <= 25; ++e) {
    add_neighbours(std::ldexp(1.0f, e), 3);
  }
  for (float edge : {1e-3f, 1e7f, 0.1f, 0.5f, 1234567.9f, 8388607.5f, 9999999.0f}) {
    add_neighbours(edge, 2);
  }
  for (std::uint32_t bits = std::bit_cast<std::uint32_t>(5e-4f);
       bits < std::bit_cast<std::uint32_t>(2e7f); bits += 997) {
    values.push_back(std::bit_cast<float>(bits));
  }
  for (float value : values) {
    for (float signed_value : {value, -value}) {
      char text[shortest_text_size];
      std::size_t length = format_shortest_number(signed_value, text);
      char general[shortest_text_size];
      std::to_chars_result end =
          std::to_chars(general, general + sizeof general, signed_value, std::chars_format::fixed);
      ASSERT_EQ(std::string(general, end.ptr), std::string(text, length));
    }
  }
}

struct read_case {
  const char* text;
  std::uint32_t bits;  // the float read
  std::size_t length;  // the bytes it takes
};

// Numbers are read as strtof reads them, correctly rounded, and end where strtof ends them; a
// NaN is the three letters alone.
TEST(ReadNumber, ReadsWhatStrtofReads) {
  const read_case cases[] = {
      {"64", 0x42800000u, 2},
      {"+1", 0x3f800000u, 2},
      {"-0", 0x80000000u, 2},
      {".5", 0x3f000000u, 2},
      {"1.", 0x3f800000u, 2},
      {"-0.707107", std::bit_cast<std::uint32_t>(-0.707107f), 9},
      {"1.000000", 0x3f800000u, 8},
      {"64.000000", 0x42800000u, 9},
      {"1e", 0x3f800000u, 1},
      {"1e+", 0x3f800000u, 1},
      {"1.5E-1x", std::bit_cast<std::uint32_t>(0.15f), 6},
      {"1.2.3", std::bit_cast<std::uint32_t>(1.2f), 3},
      {"0x", 0x00000000u, 1},
      {"0x.", 0x00000000u, 1},
      {"0x10", 0x41800000u, 4},
      {"0X1.8p3", 0x41400000u, 7},
      {"0x1p", 0x3f800000u, 3},
      {"-0x.8", 0xbf000000u, 5},
      {"0x1p-149", 0x00000001u, 8},
      {"0x1p-150", 0x00000000u, 8},  // halfway to the smallest subnormal: to even, zero
      {"0x1.000001p-150", 0x00000001u, 15},
      {"0x1p200", 0x7f800000u, 7},
      {"inf", 0x7f800000u, 3},
      {"-INFINITY", 0xff800000u, 9},
      {"infinit", 0x7f800000u, 3},
      {"1e39", 0x7f800000u, 4},
      {"-1e39", 0xff800000u, 5},
      {"3.4028235e38", 0x7f7fffffu, 12},
      {"3.40282357e38", 0x7f800000u, 13},                  // rounds past the largest float
      {"1e-40", std::bit_cast<std::uint32_t>(1e-40f), 5},  // subnormal
      {"1e-45", 0x00000001u, 5},
      {"7e-46", 0x00000000u, 5},
      {"-1e-50", 0x80000000u, 6},
      {"1e-99999999999", 0x00000000u, 14},
      {"1e99999999999", 0x7f800000u, 13},
      {"0.000000000000000000000000000001e30", 0x3f800000u, 35},
      {"16777217", 0x4b800000u, 8},  // a tie between two floats: to even
      {"16777219", 0x4b800002u, 8},
      {"0.1", 0x3dcccccdu, 3},
      {"123456789012345678901234567890", std::bit_cast<std::uint32_t>(1.2345679e29f), 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    float value = 0.0f;
    const char* end = c.text + std::strlen(c.text);
    const char* after = read_number(c.text, end, &value);
    ASSERT_NE(nullptr, after);
    EXPECT_EQ(c.length, static_cast<std::size_t>(after - c.text));
    EXPECT_EQ(c.bits, std::bit_cast<std::uint32_t>(value));
  }
}

TEST(ReadNumber, ReadsNanAsThreeLettersAlone) {
  const char* texts[] = {"nan", "NaN", "-nan", "nan(1)", "nanx"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    float value = 0.0f;
    const char* after = read_number(text, text + std::strlen(text), &value);
    ASSERT_NE(nullptr, after);
    EXPECT_TRUE(std::isnan(value));
    EXPECT_EQ(text[0] == '-' ? 4 : 3, after - text);
  }
}

TEST(ReadNumber, RejectsTextThatIsNoNumber) {
  const char* texts[] = {"", "-", "+", ".", "-.", ".e5", "e5", "in", "na", "x1", "(", " 1"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    float value = 7.0f;
    EXPECT_EQ(nullptr, read_number(text, text + std::strlen(text), &value));
    EXPECT_EQ(7.0f, value);
  }
}

// The digits end at the range's end, not at a zero byte: a number is never read past it.
TEST(ReadNumber, StopsAtTheEndOfItsRange) {
  const char text[] = "12345";
  float value = 0.0f;
  EXPECT_EQ(text + 2, read_number(text, text + 2, &value));
  EXPECT_EQ(12.0f, value);
  const char hex[] = "0x1p4";
  EXPECT_EQ(hex + 3, read_number(hex, hex + 4, &value));  // "0x1p" then the range ends
  EXPECT_EQ(1.0f, value);
}

// One decimal grammar is read by several fast paths (read_number.cpp lists them), each taking
// the texts of its form and leaving the others: by words where nine bytes follow each word, byte
// by byte nearer the end, the general way for exponents and long digit runs. Random decimals of
// up to nine digits a side, with or without a sign, a point and an exponent, each followed by
// nothing, by more of a face line or by a byte that could continue it, must read as from_chars
// reads them, to the same end and to the same bits, or be refused alike. skip_number must end
// them there too, and read_compiled_number with from_chars' double, but for a "+" before an "e"
// or "x", which it refuses.
TEST(ReadNumber, EveryReaderEndsADecimalAlike) {
  std::mt19937 random(20270104);
  auto digits = [&random](unsigned most) {
    std::string text(random() % (most + 1), '0');
    for (char& c : text) {
      c = static_cast<char>('0' + random() % 10);
    }
    return text;
  };
  const char* const signs[] = {"", "", "-", "+"};
  const char* const points[] = {"", ".", "."};
  const char* const exponents[] = {"", "", "", "e3", "E-2", "e+1", "e", "e-"};
  const char* const followers[] = {
      "", "", " ", "\n", ")", "e", "x", ".5", " 0 0 0 ) ( 64 -128 0 )", " 12 ", "]0 0 0 0 0 0 0 0"};
  auto pick = [&random](const auto& choices) {
    return std::string(choices[random() % std::size(choices)]);
  };
  for (int i = 0; i < 300000; ++i) {
    std::string sign = pick(signs);
    std::string number = digits(9) + pick(points);
    number += number.back() == '.' ? digits(9) : "";
    number += pick(exponents);
    std::string text = sign + number + pick(followers);
    SCOPED_TRACE(text);
    const char* p = text.data();
    const char* end = p + text.size();
    const char* first = p + (sign == "+");
    float expected = -7.0f;
    std::from_chars_result reference = std::from_chars(first, end, expected);
    float value = -7.0f;
    const char* after = read_number(p, end, &value);
    if (reference.ec != std::errc()) {
      ASSERT_EQ(nullptr, after);
      ASSERT_EQ(nullptr, skip_number(p, end));
      compiled_number compiled{};
      ASSERT_EQ(0u, read_compiled_number(text, &compiled));
      continue;
    }
    ASSERT_EQ(reference.ptr, after);
    ASSERT_EQ(std::bit_cast<std::uint32_t>(expected), std::bit_cast<std::uint32_t>(value));
    ASSERT_EQ(after, skip_number(p, end));
    // The end of the digits with at most one point, as read_compiled_number reads them.
    std::size_t plain = text.find_first_not_of("0123456789", sign.size());
    if (plain < text.size() && text[plain] == '.') {
      plain = text.find_first_not_of("0123456789", plain + 1);
    }
    plain = std::min(plain, text.size());
    char next = plain < text.size() ? static_cast<char>(text[plain] | 0x20) : ' ';
    compiled_number compiled{};
    std::size_t length = read_compiled_number(text, &compiled);
    if (sign == "+" && length == 0) {
      // Only the common decimal reads a "+", from_chars reads none: an "e" or "x" after the
      // digits, or digits that may make 2^53 or more, leave nothing to read.
      ASSERT_TRUE(next == 'e' || next == 'x' || plain - sign.size() >= 16);
      continue;
    }
    ASSERT_EQ(static_cast<std::size_t>(after - p), length);
    double expected_double = 0.0;
    std::from_chars(first, end, expected_double);
    ASSERT_EQ(expected_double, compiled.value);
  }
}

// Decimals of up to fourteen digits, whose digits make more than 2^24, take one double division:
// every quotient it answers must be the float nearest the decimal, as from_chars gives it, and
// it must decline the quotients that land on a point halfway between two floats.
TEST(DivideToFloat, GivesTheNearestFloatOrDeclines) {
  const struct {
    std::uint64_t mantissa;
    int decimals;
  } halfway_points[] = {
      {12345670625, 4},  // 1234567.0625, halfway between 1234567 and 1234567.125
      {12345671875, 4},  // 1234567.1875
      {167772170, 1},    // 16777217.0, halfway between 16777216 and 16777218
  };
  float value = 0.0f;
  for (const auto& point : halfway_points) {
    EXPECT_EQ(0, divide_to_float(point.mantissa, point.decimals, &value)) << point.mantissa;
  }
  ASSERT_EQ(1, divide_to_float(12345670626, 4, &value));  // just above: 1234567.125
  EXPECT_EQ(1234567.125f, value);

  std::mt19937_64 random(220);
  int declined = 0;
  for (int i = 0; i < 200000; ++i) {
    int decimals = static_cast<int>(random() % 8);
    std::uint64_t mantissa = (std::uint64_t{1} << 24) + random() % 100000000000000u;
    std::string text = std::to_string(mantissa);
    if (decimals > 0) {
      text.insert(text.size() - static_cast<std::size_t>(decimals), ".");
    }
    float expected = 0.0f;
    std::from_chars(text.data(), text.data() + text.size(), expected);
    if (divide_to_float(mantissa, decimals, &value)) {
      ASSERT_EQ(std::bit_cast<std::uint32_t>(expected), std::bit_cast<std::uint32_t>(value))
          << text;
    } else {
      ++declined;
    }
  }
  EXPECT_LT(declined, 100);  // halfway points are rare among random decimals
}

}  // namespace

namespace {

// What a compiler reads from that text, in double precision; and the text has the digits of the
// general shortest algorithm.
TEST(TextValue, IsTheDoubleOfTheShortestText) {
  EXPECT_EQ(0.1, text_value(0.1f));
  EXPECT_NE(static_cast<double>(0.1f), text_value(0.1f));
  EXPECT_EQ(-1344.0, text_value(-1344.0f));
  EXPECT_EQ(3.4028235e38, text_value(3.4028235e38f));
  EXPECT_TRUE(std::isnan(text_value(std::numeric_limits<float>::quiet_NaN())));
  // Most values are found without writing their text: the same double as reading the text.
  std::mt19937 random(20261221);
  for (int i = 0; i < 300000; ++i) {
    float value = 0.0f;
    switch (i % 3) {
      case 0:  // any bits
        value = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        break;
      case 1:  // short decimals, as editors write them
        value = static_cast<float>(static_cast<int>(random() % 20000001) - 10000000) /
                static_cast<float>(std::pow(10.0, random() % 8));
        break;
      default:  // the floats next to those
        value = std::nextafter(static_cast<float>(random() % 100000) / 1000.0f, 1e9f);
        break;
    }
    if (!std::isfinite(value)) {
      continue;
    }
    char text[64];
    std::to_chars_result end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
    double read = 0.0;
    std::from_chars(text, end.ptr, read);
    ASSERT_EQ(read, text_value(value)) << std::string(text, end.ptr);
    char shortest[shortest_text_size];
    std::size_t length = format_shortest_number(value, shortest);
    double written = 0.0;
    std::from_chars(shortest, shortest + length, written);
    ASSERT_EQ(read, written) << std::string(shortest, length);
  }
}

// A number text as compilers read it, in double precision: the decimals editors write are the
// double nearest to their exact value (one division, m / 10^k, where m * 0.1 would give
// 0.30000000000000004 for "0.3"); the rest is what from_chars reads, which stops where a
// strtod would not ("0x10" is its "0"; no "+" before an exponent form). At most six significant
// digits make a short decimal, whose float's shortest text reads as the same value.
TEST(ReadCompiledNumber, ReadsTheDoubleCompilersRead) {
  const struct {
    const char* text;
    std::size_t length;  // 0: no number
    double value;
    number_form form;
  } cases[] = {
      {"-12", 3, -12.0, short_decimal},
      {"0.3", 3, 0.3, short_decimal},
      {"0.707107", 8, 0.707107, short_decimal},
      {"+.5", 3, 0.5, short_decimal},
      {"1.", 2, 1.0, short_decimal},
      {"0.0000001", 9, 1e-7, short_decimal},
      {"100000", 6, 100000.0, short_decimal},
      {"1234567", 7, 1234567.0, long_decimal},
      {"1.000000", 8, 1.0, long_decimal},  // seven digits, the zeros counted
      {"986.66666666", 12, 986.66666666, long_decimal},
      {"1525.7272727272798", 18, 1525.7272727272798, long_decimal},
      {"9007199254740991", 16, 9007199254740991.0, long_decimal},  // 2^53 - 1, still divided
      {"9007199254740993", 16, 9007199254740992.0, long_decimal},  // rounded to even
      {"123456789012345678901234", 24, 1.2345678901234568e23, long_decimal},
      {"0.00000000000000000000001", 25, 1e-23, long_decimal},  // 23 decimals
      {"1e-3", 4, 0.001, other_form},
      {"-2.914092670873481e-08", 22, -2.914092670873481e-08, other_form},
      {"1e39", 4, 1e39, other_form},
      {"inf", 3, std::numeric_limits<double>::infinity(), other_form},
      {"-infinity", 9, -std::numeric_limits<double>::infinity(), other_form},
      {"12e", 2, 12.0, long_decimal},  // an "e" without digits is no exponent
      {"1.5.3", 3, 1.5, short_decimal},
      {"0x10", 1, 0.0, long_decimal},
      {"+1e3", 0, 0.0, other_form},
      {"+inf", 0, 0.0, other_form},
      {".", 0, 0.0, other_form},
      {"x", 0, 0.0, other_form},
      {"", 0, 0.0, other_form},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    compiled_number number{-1.0, other_form};
    ASSERT_EQ(c.length, read_compiled_number(c.text, &number));
    if (c.length == 0) {
      EXPECT_EQ(-1.0, number.value);  // untouched
      continue;
    }
    EXPECT_EQ(c.value, number.value);
    EXPECT_EQ(c.form, number.form);
  }
  compiled_number number{};
  ASSERT_EQ(3u, read_compiled_number("nan", &number));
  EXPECT_TRUE(std::isnan(number.value));
  ASSERT_EQ(2u, read_compiled_number("-0", &number));
  EXPECT_TRUE(std::signbit(number.value));
  EXPECT_EQ(short_decimal, number.form);
}

}  // namespace
