#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "face_line.h"

namespace {

std::string to_valve(std::string_view face_text) {
  char out[output_buffer_size];
  std::size_t length = standard_face_to_valve(face_text, out);
  EXPECT_EQ('\0', out[length]);
  return std::string(out, length);
}

// The axes follow the first edge: u_axis from p1 towards p2, v_axis a quarter turn about the
// normal of the three points taken counter-clockwise. Offsets, rotation, scales and the trailing
// part are carried over; the rotation does not turn the axes.
TEST(StandardFaceToValve, DerivesAxesFromTheFirstEdge) {
  const struct {
    const char* face;
    const char* line;
  } cases[] = {
      {"( 0 0 64 ) ( 64 0 64 ) ( 0 64 64 ) sample/floor 0 0 0 1 1 0 0 0",
       "( 0 0 64 ) ( 64 0 64 ) ( 0 64 64 ) sample/floor [ 1 0 0 0 ] [ 0 1 0 0 ] 0 1 1 0 0 0"},
      // p2 and p3 exchanged: the normal turns round; v_axis is (1, -0, 0), shown without sign.
      {"( 0 0 64 ) ( 0 64 64 ) ( 64 0 64 ) sample/floor 0 0 0 1 1 0 0 0",
       "( 0 0 64 ) ( 0 64 64 ) ( 64 0 64 ) sample/floor [ 0 1 0 0 ] [ 1 0 0 0 ] 0 1 1 0 0 0"},
      {"( 0 0 64 ) ( 64 64 64 ) ( 0 64 64 ) sample/floor 0 0 0 1 1 0 0 0",
       "( 0 0 64 ) ( 64 64 64 ) ( 0 64 64 ) sample/floor [ 0.707 0.707 0 0 ] [ -0.707 0.707 0 0 ] "
       "0 1 1 0 0 0"},
      {"( 0 0 0 ) ( 0 0 64 ) ( 64 0 0 ) sample/wall 16 8 0 0.5 0.5 0 0 0",
       "( 0 0 0 ) ( 0 0 64 ) ( 64 0 0 ) sample/wall [ 0 0 1 16 ] [ 1 0 0 8 ] 0 0.500 0.500 0 0 0"},
      {"( 128 0 0 ) ( 192 64 32 ) ( 128 64 64 ) sample/roof 0 0 45 1 1 0 0 0",
       "( 128 0 0 ) ( 192 64 32 ) ( 128 64 64 ) sample/roof [ 0.667 0.667 0.333 0 ] [ -0.667 0.333 "
       "0.667 0 ] 45 1 1 0 0 0"},
      {"( -64 32 128 ) ( 0 96 160 ) ( -64 96 128 ) sample/roof 12 -6 30 0.5 -1 1 2 3",
       "( -64 32 128 ) ( 0 96 160 ) ( -64 96 128 ) sample/roof [ 0.667 0.667 0.333 12 ] [ -0.596 "
       "0.745 -0.298 -6 ] 30 0.500 -1 1 2 3"},
      // u_axis.z is 0.000244140625: too far from 0 for the integer form.
      {"( 0 0 0 ) ( 1024 0 0.25 ) ( 0 1024 0 ) sample/floor 0 0 0 1 1 0 0 0",
       "( 0 0 0 ) ( 1024 0 0.250 ) ( 0 1024 0 ) sample/floor [ 1 0 0.000 0 ] [ 0 1 0 0 ] 0 1 1 0 0 "
       "0"},
      // No trailing part: the line ends in the blank before it. v_axis is a unit vector only after
      // its own normalisation (the product's length is 0.99999994).
      {"( 0 0 0 ) ( 64 0 32 ) ( 0 64 0 ) sample/roof 0 0 90 1 1",
       "( 0 0 0 ) ( 64 0 32 ) ( 0 64 0 ) sample/roof [ 0.894 0 0.447 0 ] [ 0 1 0 0 ] 90 1 1 "},
      // Indented runs of blanks and tabs, six-decimal numbers, as older editors write them.
      {"(  0 0 64 )\t( 64 0 64 ) ( 0 64 64 )  e1u1/floor  0 0 0 1.000000 1.000000  134217728 0 0",
       "( 0 0 64 ) ( 64 0 64 ) ( 0 64 64 ) e1u1/floor [ 1 0 0 0 ] [ 0 1 0 0 ] 0 1 1 134217728 0 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.face);
    EXPECT_EQ(c.line, to_valve(c.face));
  }
}

// Degenerate faces convert like any other; what is too short to normalise stays as it is.
TEST(StandardFaceToValve, KeepsVectorsTooShortToNormalise) {
  const struct {
    const char* face;
    const char* line;
  } cases[] = {
      {"( 32 32 0 ) ( 32 32 0 ) ( 32 32 0 ) sample/floor 0 0 0 1 1 0 0 0",
       "( 32 32 0 ) ( 32 32 0 ) ( 32 32 0 ) sample/floor [ 0 0 0 0 ] [ 0 0 0 0 ] 0 1 1 0 0 0"},
      {"( 0 0 0 ) ( 0 0 0 ) ( 64 0 0 ) sample/floor 0 0 0 1 1 0 0 0",
       "( 0 0 0 ) ( 0 0 0 ) ( 64 0 0 ) sample/floor [ 0 0 0 0 ] [ 0 0 0 0 ] 0 1 1 0 0 0"},
      {"( 0 0 0 ) ( 64 64 0 ) ( 128 128 0 ) sample/floor 0 0 0 1 1 0 0 0",
       "( 0 0 0 ) ( 64 64 0 ) ( 128 128 0 ) sample/floor [ 0.707 0.707 0 0 ] [ 0 0 0 0 ] 0 1 1 0 0 "
       "0"},
      {"( 0 0 0 ) ( 64 0 0 ) ( 0 0 0 ) sample/floor 0 0 0 1 1",
       "( 0 0 0 ) ( 64 0 0 ) ( 0 0 0 ) sample/floor [ 1 0 0 0 ] [ 0 0 0 0 ] 0 1 1 "},
      // u_axis stays (0.000005, 0, 0); n is normalised to (0, 0, 1); v_axis = (0, 0.000005, 0).
      {"( 0 0 0 ) ( 0.000005 0 0 ) ( 0 64 0 ) sample/floor 0 0 0 1 1 0 0 0",
       "( 0 0 0 ) ( 0 0 0 ) ( 0 64 0 ) sample/floor [ 0 0 0 0 ] [ 0 0 0 0 ] 0 1 1 0 0 0"},
      // An infinite edge has an infinite length: inf / inf leaves NaN, the zeros stay, and the NaN
      // normal is not normalised. No line is lost to it.
      {"( 0 0 0 ) ( inf 0 0 ) ( 0 64 0 ) t 0 0 0 1 1",
       "( 0 0 0 ) ( inf 0 0 ) ( 0 64 0 ) t [ nan 0 0 0 ] [ nan nan nan 0 ] 0 1 1 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.face);
    EXPECT_EQ(c.line, to_valve(c.face));
  }
}

TEST(StandardFaceToValve, HandsBackWhatDoesNotRead) {
  const char* faces[] = {
      "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) tex 0 0",  // ends after yoff
      "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) tex 0 0 0 1",
      "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 )",
      "( 0 0 0 ( 1 0 0 ) ( 0 1 0 ) tex 0 0 0 1 1",
      "( ( ( ) ) )",
      "(",
  };
  for (const char* face : faces) {
    SCOPED_TRACE(face);
    EXPECT_EQ(face, to_valve(face));
  }
}

std::uint32_t bits(float value) {
  return std::bit_cast<std::uint32_t>(value);
}

// Each operation rounds to float on its own; no fused multiply-add. (1 + 2^-12)^2 - 1 is 2^-11 in
// float, while a fused a*b - c would keep the 2^-24 term.
TEST(Cross3, RoundsEachProductOnItsOwn) {
  float a = 1.0f + 0x1p-12f;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  cross3(0.0f, a, 1.0f, 0.0f, 1.0f, a, x, y, z);  // x = a*a - 1*1
  EXPECT_EQ(bits(0x1p-11f), bits(x));
  cross3(1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, x, y, z);
  EXPECT_EQ(-3.0f, x);
  EXPECT_EQ(6.0f, y);
  EXPECT_EQ(-3.0f, z);
}

TEST(Normalize3, DividesOnlyAboveTheFloor) {
  float x = 3.0f, y = 0.0f, z = 4.0f;
  EXPECT_EQ(5.0f, normalize3(x, y, z));
  EXPECT_EQ(0.6f, x);
  EXPECT_EQ(0.8f, z);
  float tiny = length_floor;  // exactly the floor: left alone
  float zero1 = 0.0f, zero2 = 0.0f;
  EXPECT_EQ(length_floor, normalize3(tiny, zero1, zero2));
  EXPECT_EQ(length_floor, tiny);
  float n1 = std::nanf(""), n2 = 1.0f, n3 = 1.0f;
  EXPECT_TRUE(std::isnan(normalize3(n1, n2, n3)));
  EXPECT_EQ(1.0f, n2);
  // Division, not multiplication by the reciprocal: 12 / 13 and 12 * (1 / 13) differ in the
  // last bit.
  float p = 5.0f, q = 12.0f, r = 0.0f;
  EXPECT_EQ(13.0f, normalize3(p, q, r));
  EXPECT_EQ(0x1.d89d8ap-1f, q);
  EXPECT_EQ(0x1.89d89ep-2f, p);
}

}  // namespace
