// The one-pass reader of plain face texts against the general reader: random face lines of
// numbers in every form a map may hold, with the edges of the one-word reading among them.
#include "plain_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "face_fields.h"
#include "face_line.h"

namespace {

// A number text of a random form: whole numbers and decimals of up to nine digits a side, so
// that a sign and its digits fill a word, fall one byte short of it or pass it; leading and
// trailing zeros, "-0", decimals past 2^24, among them some on a float's halfway point; and now
// and then a form the plain reading leaves to read_number.
std::string random_number(std::mt19937& random) {
  auto digits = [&random](std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
      text += static_cast<char>('0' + random() % 10);
    }
    return text;
  };
  std::string sign = random() % 3 == 0 ? "-" : "";
  switch (random() % 32) {
    case 0:
      return sign + "0";
    case 1:
      return sign + "0." + digits(random() % 8);
    case 2: {
      // 1234567.0625 and the like: seven digits and a sixteenth, halfway between two floats
      const char* sixteenths[] = {".0625", ".1875", ".3125", ".4375", ".5625", ".6875"};
      return sign + std::to_string(1048576 + random() % 15728640) + sixteenths[random() % 6];
    }
    case 3: {
      const char* others[] = {"+1",        "1e5",       "2E-3",     "nan",
                              "inf",       "-infinity", ".5",       "5.",
                              "-.25",      "0x10",      "12345678", "-12345678",
                              "123456789", "-1234567",  "1234567",  "9999999.9999999",
                              "0000000",   "-0000001"};
      return others[random() % (sizeof others / sizeof others[0])];
    }
    default:
      break;
  }
  // Mostly the few digits of most map numbers, at times up to nine.
  std::string integer = digits(random() % 4 == 0 ? 5 + random() % 5 : 1 + random() % 4);
  if (random() % 4 != 0 && integer.size() > 1) {
    integer[0] = static_cast<char>('1' + random() % 9);  // mostly no leading zero
  }
  if (random() % 2 == 0) {
    return sign + integer;
  }
  std::string fraction = digits(random() % 4 == 0 ? random() % 10 : 1 + random() % 6);
  if (random() % 4 == 0) {
    fraction += "0";  // a zero that ends the digits
  }
  return sign + integer.substr(0, random() % 3 == 0 ? 0 : integer.size()) + "." + fraction;
}

// The kind the plain reading gives a number text that it reads whole: kept for a whole number of
// up to seven digits that is its own number text, shortest (with exact_values) for a decimal
// with at most six digits, none of them a zero that leads or ends them, written anew otherwise.
field_kind expected_kind(std::string_view text, plain_reading reading) {
  std::string_view digits = text.substr(text[0] == '-');
  std::size_t point = digits.find('.');
  if (point == std::string_view::npos) {
    int whole = digits.find_first_not_of("0123456789") == std::string_view::npos;
    int own_text = whole && ((digits[0] != '0' && digits.size() <= 7) || text == "0");
    return own_text ? kept_number_kind : number_field_kind;
  }
  std::string_view integer = digits.substr(0, point);
  std::string_view fraction = digits.substr(point + 1);
  std::size_t significant = integer == "0" ? fraction.find_first_not_of('0') : 0;
  int shortest = reading == exact_values && !integer.empty() && !fraction.empty() &&
                 (integer == "0" || integer[0] != '0') && fraction.back() != '0' &&
                 significant != std::string_view::npos &&
                 integer.size() + fraction.size() - (integer == "0") - significant <= 6;
  return shortest ? shortest_text_kind : number_field_kind;
}

// A number of the forms every plain reading takes in one pass: an optional "-", digits with at
// most one point among them, at least one digit. Without exact values up to seven digits either
// side of the point, each side a word; with exact values at most seven digits in all, so that
// their value is an exact float, far from a float's halfway point.
int in_common_form(std::string_view text, plain_reading reading) {
  std::string_view digits = text.substr(text[0] == '-');
  std::size_t point = std::min(digits.find('.'), digits.size());
  std::size_t decimals = digits.size() - std::min(point + 1, digits.size());
  std::size_t limit = reading == exact_values ? 7 : 14;
  return digits.find_first_not_of("0123456789.") == std::string_view::npos &&
         digits.find('.', point + 1) == std::string_view::npos && point + decimals >= 1 &&
         point <= 7 && decimals <= 7 && point + decimals <= limit;
}

template <const line_template& layout, const field_placement& placement, plain_reading reading>
void expect_plain_reading_as_general(std::string_view face_text, const std::string* numbers,
                                     std::size_t count) {
  padded_text text;
  face_field fields[max_fields];
  double exacts[max_fields] = {};
  face_field general[max_fields];
  int plain = read_plain_face<layout, placement, reading>(face_text, &text, fields, exacts);
  int general_read = read_face_fields<layout, placement>(face_text, general);
  // Without exact values a number out of the common forms is left to read_number ("+1", "nan",
  // "-12345678"), but for an exponent or a hexadecimal number: its first digits read as a whole
  // number, which the byte after them then ends the plain reading ("2E-3", "0x10").
  int common_forms = 1;
  int digits_end = 1;
  for (std::size_t i = 0; i < count; ++i) {
    common_forms &= in_common_form(numbers[i], reading);
    std::size_t letter = numbers[i].find_first_of("eExX");
    digits_end &= letter == std::string::npos || letter == 0 ||
                  numbers[i].find_first_of("0123456789") > letter;
  }
  if (reading == exact_values) {
    EXPECT_TRUE(!common_forms || plain);
    EXPECT_TRUE(!plain || general_read);
  } else {
    EXPECT_EQ(general_read && digits_end, plain);
  }
  if (!general_read || !plain) {
    return;
  }
  for (std::size_t i = 0; i < layout.field_count; ++i) {
    std::size_t place = placement.place[i];
    if (place == dropped_field) {
      continue;
    }
    SCOPED_TRACE(i);
    const face_field& read = fields[place];
    const face_field& expected = general[place];
    if (layout.field_is_text[i]) {
      EXPECT_EQ(expected.text, read.text);
      continue;
    }
    EXPECT_EQ(expected_kind(expected.text, reading), read.kind) << expected.text;
    if (read.kind == kept_number_kind || read.kind == shortest_text_kind) {
      EXPECT_EQ(expected.text, read.text);  // copied as it stands
    }
    // Only a kept number read for its text alone has no value.
    if (read.kind != kept_number_kind || reading_at(reading, place) != values_unless_kept) {
      EXPECT_EQ(std::bit_cast<std::uint32_t>(expected.number),
                std::bit_cast<std::uint32_t>(read.number))
          << expected.text;
    }
    if (reading == exact_values) {
      compiled_number compiled{};
      ASSERT_EQ(expected.text.size(), read_compiled_number(expected.text, &compiled));
      EXPECT_EQ(std::bit_cast<std::uint64_t>(compiled.value),
                std::bit_cast<std::uint64_t>(exacts[place]))
          << expected.text;
    }
  }
}

// The face line of layout, each "%" replaced by the next of numbers.
std::string face_line(std::string_view layout, const std::string* numbers) {
  std::string line;
  for (char c : layout) {
    if (c == '%') {
      line += *numbers++;
    } else {
      line += c;
    }
  }
  return line;
}

// Each reading the conversions use, on the same random lines, with and without a trailing part:
// the fields must be the general reader's, value for value and bit for bit, and every line of
// numbers in the common forms must read in one pass.
TEST(PlainReading, ReadsTheFieldsTheGeneralReaderReads) {
  std::mt19937 random(20261221);
  for (int round = 0; round < 20000; ++round) {
    std::string numbers[20];
    for (std::string& number : numbers) {
      number = random_number(random);
    }
    std::string rest = random() % 2 == 0 ? "" : " 134217728 0 0";
    std::string standard =
        face_line("( % % % ) ( % % % ) ( % % % ) e1u1/floor1_3 % % % % %", numbers) + rest;
    std::string valve =
        face_line("( % % % ) ( % % % ) ( % % % ) e1u1/floor1_3 [ % % % % ] [ % % % % ] % % %",
                  numbers) +
        rest;
    {
      SCOPED_TRACE(standard);
      // The standard line takes the first 14 numbers, the Valve 220 line all 20.
      expect_plain_reading_as_general<standard_template, standard_to_valve, every_value>(
          standard, numbers, 14);
      expect_plain_reading_as_general<standard_template, standard_to_valve, exact_values>(
          standard, numbers, 14);
    }
    {
      SCOPED_TRACE(valve);
      expect_plain_reading_as_general<valve_template, valve_to_standard_keeping_axes,
                                      values_to_compare>(valve, numbers, 20);
      expect_plain_reading_as_general<valve_template, in_place, exact_values>(valve, numbers, 20);
    }
    if (HasFailure()) {
      break;
    }
  }
}

}  // namespace
