#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "face_conversions.h"
#include "face_line.h"

namespace {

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

// A text with single blanks, as most editors write it, is read in one pass and its plain whole
// numbers are copied as they stand. The same text with a second blank after its "(" goes through
// the general reader. Both must give the same line, whatever the numbers and the parts after
// them.
TEST(FaceConversion, SingleBlankTextsConvertAsSpacedOutOnes) {
  const std::string_view standard_faces[] = {
      "( 0 0 64 ) ( 64 0 64 ) ( 0 64 64 ) sample/floor 0 0 0 1 1 0 0 0",
      "( -1344 704 832 ) ( -1344 1088 832 ) ( -1344 704 896 ) e2u2/door7_7 0 0 12.34 -1 -1",
      "( 1210.5 -387.25 64 ) ( 1274.113525 -323.636475 64 ) ( 1210.5 -387.25 128 ) m 0 0 0 1 1",
      // Texts that are not number texts: kept out of the copy.
      "( -0 064 +1 ) ( 1. .5 -.5 ) ( 0.0000001 -1234567 1234567 ) tex -0 007 0 1 1",
      // Beyond the one-word reading: eight digits, past 2^24, exponents, hexadecimal, NaN.
      "( 12345678 1677721.7 1.2345678 ) ( 1e2 2E-3 0x10 ) ( nan inf -infinity ) tex 0 0 0 1 1",
      "( 0 0 0 ) ( 99999999.5 0 0 ) ( 0 1 0 ) tex 0 0 0 1 1e0",
      // Digits past 2^24, some on a point halfway between two floats.
      "( 941.218834 -4447.248431 1234567.0625 ) ( 1234567.1875 16777217.0 0 ) ( 0 1 0 ) t 0 0 0 1 "
      "1",
      "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) tex 0 0 0 1 0x1p-2",
      // The parts after the last number: none, a blank alone, a line feed, tabs and more blanks.
      "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) tex 0 0 0 1 1",
      "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) tex 0 0 0 1 1 ",
      "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) tex 0 0 0 1 1 0 0 0\n",
      "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) tex 0 0 0 1 1\n",
      "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) tex 0 0 0 1 1  0 0 0",
      "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) tex 0 0 0 1 1 \t0",
      "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) tex 0 0 0 1 1\t0 0 0",
      "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) tex 0 0 0 1 1abc",
      // Names of any bytes but white space; white space other than a blank around them.
      std::string_view("( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) a\0b 0 0 0 1 1", 43),
      "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) \xce\xbb\xce\xb9\xce\xb8\xce\xac\xcf\x81\xce\xb9 0 0 0 1 1",
      "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) tex\t0 0 0 1 1",
      "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 )\ttex 0 0 0 1 1",
      "( 0 0 0 )( 1 0 0 ) ( 0 1 0 ) tex 0 0 0 1 1",
      "( 0 0 0) ( 1 0 0 ) ( 0 1 0 ) tex 0 0 0 1 1",
  };
  const std::string_view valve_faces[] = {
      "( 128 0 0 ) ( 192 64 32 ) ( 128 64 64 ) k_sr/brick3_2 [ 0.666667 0.666667 0.333333 16 ] [ "
      "-0.666667 0.333333 0.666667 -8 ] 45 0.5 0.5 134217728 0 0",
      "( -64 32 128 ) ( 0 96 160 ) ( -64 96 128 ) e2u1/metal4_1 [ 0.707107 -0 -0.707107 24.5 ] [ "
      "-0 -1 -0 0 ] 0 1 1",
      "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) tex [ 1e0 0 0 007 ] [ 0 1 0 -0 ] 12345678 0x10 nan ",
      "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) tex [ 12345678 +1 .5 -1. ] [ 1.2345678 -.5 0x1 -0 ] 0 1 1",
      "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) tex [ 1 0 0 0 ] [ 0 1 nan 0 ] 0 1 1",
      "( -0 064 -064 ) ( 0 -1234567 12345678 ) ( 1. -.5 +1 ) tex [ 1 0 0 0 ] [ 0 1 0 0 ] -0 1 1",
      "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) tex [ 1 0 0 0 ] [ 0 1 0 0 ] 0 1 1  0",
      "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) tex [ 1 0 0 0 ] [ 0 1 0 0 ] 0 1 1\n",
      "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) tex [ 1 0 0 0 ]\t[ 0 1 0 0 ] 0 1 1",
      "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) tex [ 1 0 0 0] [ 0 1 0 0 ] 0 1 1",
  };
  for (std::string_view face : standard_faces) {
    SCOPED_TRACE(face);
    std::string spaced_out = "( " + std::string(face.substr(1));
    std::string line = to_valve(face);
    EXPECT_NE(std::string_view(line).find(" ] [ "), std::string_view::npos) << line;
    EXPECT_EQ(to_valve(spaced_out), line);
  }
  for (std::string_view face : valve_faces) {
    SCOPED_TRACE(face);
    std::string spaced_out = "( " + std::string(face.substr(1));
    std::string line = to_standard(face);
    EXPECT_EQ(std::string_view(line).find('['), std::string_view::npos) << line;
    EXPECT_EQ(to_standard(spaced_out), line);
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
