// The shortest writer: format_shortest_number, the shortest text that reads back as a float,
// found by a search of the decimals for most floats of a map and by the general algorithm for the
// rest; and text_value, the double that text reads as, which shares the search. The search stays
// out of line in this file for both: text_value's call of it keeps the float in a register that
// the search is known not to touch, which a call into another file would not.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "float_chars.h"
#include "number_parts.h"
#include "number_text.h"

namespace {

// From here on not every integer is a float.
constexpr float two_to_24 = 16777216.0f;

// A float that is a whole number below 2^24 in magnitude: its integer text is exact.
int is_small_whole_number(float value) {
  return std::fabs(value) < two_to_24 &&
         static_cast<float>(static_cast<std::int32_t>(value)) == value;  // false for NaN
}

// The shortest text of most floats of a map without the general algorithm: with k decimals it
// is the k-decimal number nearest to the float, m / 10^k with m = round(|value| 10^k), for the
// least k at which that number still reads back as the float, that is, lies strictly inside the
// interval of numbers that round to it. Below 2^53 every step is exact in double precision: the
// product of the float and 10^k, m, and the bounds of the interval times 10^k; m / 10^k is then
// the correctly rounded value of the text.
struct shortest_decimal {
  double digits;  // m, a whole number below 2^53
  int decimals;   // k, from 1
};

// 10^k for k decimals, at k - 1.
constexpr double decimal_powers[] = {1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12};

// For a float of binary exponent e, not a power of two, the least number of decimals k at which
// the nearest k-decimal number surely reads back: with 10^-k below the float's step 2^(e - 23),
// that number lies within half a step, strictly inside the interval, whose ends are half a step
// away on both sides. Indexed by 23 - e, from 0 (e = 23) to 33 (e = -10, which holds 0.001); the
// comparison 2^(23 - e) < 10^k is of integers.
constexpr int sure_decimals_for(int shift) {
  std::uint64_t power_of_ten = 10;
  int decimals = 1;
  while (power_of_ten <= std::uint64_t{1} << shift) {
    power_of_ten *= 10;
    ++decimals;
  }
  return decimals;
}
constexpr int max_sure_shift = 33;
constexpr auto sure_decimals = [] {
  struct table {
    int decimals[max_sure_shift + 1];
  } t{};
  for (int shift = 0; shift <= max_sure_shift; ++shift) {
    t.decimals[shift] = sure_decimals_for(shift);
  }
  return t;
}();
static_assert(sure_decimals.decimals[0] == 1 && sure_decimals.decimals[24] == 8);

// Finds the shortest decimal of magnitude (finite, not negative): 1 and *decimal, or 0, for the
// general way, when no k up to 12 gives such a number exactly, or when two are equally near.
int find_short_decimal(float magnitude, shortest_decimal* decimal) {
  if (!(magnitude >= 1e-3f && magnitude < 1e7f)) {
    return 0;
  }
  // Halfway to the floats on either side: where the interval of numbers that round to it ends.
  std::uint32_t bits = std::bit_cast<std::uint32_t>(magnitude);
  double exact = static_cast<double>(magnitude);
  double low = (exact + static_cast<double>(std::bit_cast<float>(bits - 1))) / 2.0;
  double high = (exact + static_cast<double>(std::bit_cast<float>(bits + 1))) / 2.0;
  auto nearest = [&](int k) { return round_to_whole(exact * decimal_powers[k]); };
  auto reads_back = [&](int k) {
    double m = nearest(k);
    return m > low * decimal_powers[k] && m < high * decimal_powers[k];
  };
  // A text with k decimals that reads back is found with any more decimals too: the least k is
  // searched by halves (k counting from 0 for one decimal), below a number of decimals that is
  // known to read back.
  int most = -1;
  int least = -1;  // no text with this many decimals reads back (-1: none tried)
  constexpr std::uint32_t fraction_bits = (std::uint32_t{1} << 23) - 1;
  int sure = sure_decimals.decimals[150 - static_cast<int>(bits >> 23)] - 1;
  if ((bits & fraction_bits) != 0 && high * decimal_powers[sure] < two_to_52) {
    // Not a power of two, so the interval reaches as far on either side, and a nearer number
    // lies inside it whenever a farther one does: the nearest with more decimals, which is no
    // farther, reads back whenever one with fewer does, and the least k is found from any k that
    // reads back. The digits a float's text needs are mostly those the step allows, or one fewer:
    // those two are tried first.
    most = sure;
    if (sure == 0 || !reads_back(sure - 1)) {
      least = sure - 1;
    } else if (sure == 1 || !reads_back(sure - 2)) {
      most = sure - 1;
      least = sure - 2;
    } else {
      most = sure - 2;
    }
  } else {
    // The most decimals that stay exact; a power of two, whose interval reaches half as far
    // below it, is searched among them all.
    most = 11;
    while (most >= 0 && high * decimal_powers[most] >= two_to_52) {
      --most;
    }
    if (most < 0 || !reads_back(most)) {
      return 0;
    }
  }
  while (most - least > 1) {
    int middle = (least + most) / 2;
    if (reads_back(middle)) {
      most = middle;
    } else {
      least = middle;
    }
  }
  double m = nearest(most);
  if (std::fabs(exact * decimal_powers[most] - m) == 0.5) {
    return 0;  // two texts equally near: the general way chooses
  }
  *decimal = {m, most + 1};
  return 1;
}

// "d.ddd" with the decimal point after point digits of the shortest digits, padded with zeros
// on either side as the point needs.
char* lay_out_digits(const char* digits, long count, long point, char* o) {
  if (point <= 0) {
    *o++ = '0';
    *o++ = '.';
    o = std::fill_n(o, -point, '0');
    return std::copy_n(digits, count, o);
  }
  if (point >= count) {
    o = std::copy_n(digits, count, o);
    return std::fill_n(o, point - count, '0');
  }
  o = std::copy_n(digits, point, o);
  *o++ = '.';
  return std::copy_n(digits + point, count - point, o);
}

}  // namespace

std::size_t format_shortest_number(float value, char* text) {
  if (!std::isfinite(value) || is_small_whole_number(value)) {
    return format_number(value, text);  // "nan", "inf", "-inf", "64", and "0" for -0
  }
  char* o = text;
  if (value < 0.0f) {
    *o++ = '-';
  }
  char digits[max_integer_digits];  // the shortest digits: at most nine
  long count = 0;
  long point = 0;  // digits before the decimal point
  shortest_decimal decimal;
  if (find_short_decimal(std::fabs(value), &decimal)) {
    std::uint64_t m = static_cast<std::uint64_t>(decimal.digits);
    char* end = m < 100000000 ? write_digits(static_cast<std::uint32_t>(m), digits)
                              : write_unsigned(m, digits);
    count = static_cast<long>(end - digits);
    point = count - decimal.decimals;  // m ends in no 0: with fewer decimals it was found first
  } else {
    // The shortest digits of the general algorithm, in the scientific form "d.ddde+XX".
    char scientific[32];
    std::to_chars_result written =
        write_shortest_scientific(scientific, scientific + sizeof scientific, std::fabs(value));
    const char* p = scientific;
    for (; *p != 'e'; ++p) {
      if (*p != '.') {
        digits[count++] = *p;
      }
    }
    int exponent = 0;
    (void)std::from_chars(p + 1 + (p[1] == '+'), written.ptr, exponent);
    point = exponent + 1;
  }
  return static_cast<std::size_t>(lay_out_digits(digits, count, point, o) - text);
}

double text_value(float value) {
  if (!std::isfinite(value) || is_small_whole_number(value)) {
    return static_cast<double>(value);
  }
  shortest_decimal decimal;
  if (find_short_decimal(std::fabs(value), &decimal)) {
    return std::copysign(decimal.digits / decimal_powers[decimal.decimals - 1],
                         static_cast<double>(value));
  }
  char text[shortest_text_size];
  std::size_t length = format_shortest_number(value, text);
  double read = 0.0;
  (void)read_double_chars(text, text + length, &read);
  return read;
}
