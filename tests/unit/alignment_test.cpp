// The conversions that keep the alignment, face by face: the Valve 220 axes of each base row, the
// ties between rows, rotations, scales, the standard fields that give a Valve 220 texture, and
// the faces that cannot keep it.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>

#include "base_axes.h"
#include "face_fields.h"
#include "face_line.h"
#include "plain_reader.h"

namespace {

struct aligned_line {
  std::string line;
  alignment_result result;
};

aligned_line convert(std::size_t (*conversion)(std::string_view, char*, alignment_result*),
                     std::string_view face_text) {
  char out[output_buffer_size];
  alignment_result result = alignment_unread;
  std::size_t length = conversion(face_text, out, &result);
  EXPECT_EQ('\0', out[length]);
  return {std::string(out, length), result};
}

aligned_line to_valve(std::string_view face_text) {
  return convert(standard_face_to_valve_aligned, face_text);
}

aligned_line to_standard(std::string_view face_text) {
  return convert(valve_face_to_standard_aligned, face_text);
}

std::string plain_to_valve(std::string_view face_text) {
  char out[output_buffer_size];
  return std::string(out, standard_face_to_valve(face_text, out));
}

std::string plain_to_standard(std::string_view face_text) {
  char out[output_buffer_size];
  return std::string(out, valve_face_to_standard(face_text, out));
}

struct face_case {
  const char* face;
  const char* line;
};

// The base axes of the row nearest the plane's normal n = (p1 - p2) x (p3 - p2), turned by the
// rotation: floor and ceiling project along z, west and east along x, south and north along y.
// Ties go to the earlier row of floor, ceiling, west, east, south, north.
TEST(StandardFaceToValveAligned, WritesTheTurnedBaseAxesOfTheNearestRow) {
  const face_case cases[] = {
      // floor (0 0 1) and ceiling (0 0 -1): s (1 0 0), t (0 -1 0)
      {"( 64 0 0 ) ( 0 0 0 ) ( 0 64 0 ) t 0 0 0 1 1", "[ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1"},
      {"( 0 64 0 ) ( 0 0 0 ) ( 64 0 0 ) t 0 0 0 1 1", "[ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1"},
      // west (1 0 0) and east (-1 0 0): s (0 1 0), t (0 0 -1)
      {"( 0 64 0 ) ( 0 0 0 ) ( 0 0 64 ) t 0 0 0 1 1", "[ 0 1 0 0 ] [ 0 0 -1 0 ] 0 1 1"},
      {"( 0 0 64 ) ( 0 0 0 ) ( 0 64 0 ) t 0 0 0 1 1", "[ 0 1 0 0 ] [ 0 0 -1 0 ] 0 1 1"},
      // south (0 1 0) and north (0 -1 0): s (1 0 0), t (0 0 -1)
      {"( 0 0 64 ) ( 0 0 0 ) ( 64 0 0 ) t 0 0 0 1 1", "[ 1 0 0 0 ] [ 0 0 -1 0 ] 0 1 1"},
      {"( 64 0 0 ) ( 0 0 0 ) ( 0 0 64 ) t 0 0 0 1 1", "[ 1 0 0 0 ] [ 0 0 -1 0 ] 0 1 1"},
      // 45 degree planes: floor before west, floor before south, west before south.
      {"( 64 0 -64 ) ( 0 0 0 ) ( 0 64 0 ) t 0 0 0 1 1", "[ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1"},
      {"( 64 0 0 ) ( 0 0 0 ) ( 0 64 -64 ) t 0 0 0 1 1", "[ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1"},
      {"( 0 0 64 ) ( 0 0 0 ) ( 64 -64 0 ) t 0 0 0 1 1", "[ 0 1 0 0 ] [ 0 0 -1 0 ] 0 1 1"},
      // A face just off 45 degrees, towards west: the larger component wins.
      {"( 64 0 -65 ) ( 0 0 0 ) ( 0 64 0 ) t 0 0 0 1 1", "[ 0 1 0 0 ] [ 0 0 -1 0 ] 0 1 1"},
  };
  for (const face_case& c : cases) {
    SCOPED_TRACE(c.face);
    aligned_line valve = to_valve(c.face);
    EXPECT_EQ(alignment_exact, valve.result);
    std::string_view face(c.face);
    EXPECT_EQ(std::string(face.substr(0, face.find(" t ") + 3)) + c.line + " ", valve.line);
  }
}

// On a face at 45 degrees between the floor and north rows, n = (p1 - p2) x (p3 - p2) has
// |n.y| and |n.z| equal but for rounding, and the row is the one compilers give it: they scale n
// by 1 / |n| and compare the products, which can tie where the quotients n / |n| do not, and
// the other way round. Both conversions take that row: the Valve 220 axes written for a standard
// face, and the standard fields found for a Valve 220 face along the row's base axes.
TEST(AlignedConversion, TakesTheRowOfANearTieAsCompilersScaleTheNormal) {
  const char* floor_axes = "[ 1 0 0 0 ] [ 0 -1 0 0 ]";
  const char* north_axes = "[ 1 0 0 0 ] [ 0 0 -1 0 ]";
  const struct {
    const char* points;
    const char* axes;
  } cases[] = {
      // The quotients tie, the products do not: north.
      {"( 128 0 0 ) ( 10.202 0.209 32 ) ( 128 64 64 )", north_axes},
      // The products tie, the quotients do not: the earlier row, the floor.
      {"( 128 0 0 ) ( 19.664 0.593 32 ) ( 128 64 64 )", floor_axes},
      // The first found by fuzzing, its digits beyond a float's copied as written.
      {"( 128 0 0 ) ( 2.94845169254409192 0.062282 32 ) ( 128 64 64 )", north_axes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.points);
    std::string points(c.points);
    aligned_line valve = to_valve(points + " t 0 0 0 1 1");
    EXPECT_EQ(alignment_exact, valve.result);
    EXPECT_EQ(points + " t " + c.axes + " 0 1 1 ", valve.line);
    aligned_line standard = to_standard(points + " t " + c.axes + " 0 1 1");
    EXPECT_EQ(alignment_exact, standard.result);
    EXPECT_EQ(points + " t 0 0 0 1 1 ", standard.line);
  }
}

// compiled_row scales a normal only where its two largest magnitudes lie within a few units in
// their last place: elsewhere the row of the normal as it stands must be the row of its products
// with 1 / |n|. Normals near every kind of tie, a magnitude nudged by a few steps either way, and
// far from any.
TEST(CompiledRow, PicksTheRowOfTheScaledNormal) {
  std::mt19937_64 random(20270104);
  std::uniform_real_distribution<double> component(-1e4, 1e4);
  std::uniform_int_distribution<int> steps(-12, 12);
  std::uniform_int_distribution<std::size_t> axis(0, 2);
  for (int i = 0; i < 200000; ++i) {
    vector3d n{component(random), component(random), component(random)};
    if (i % 4 != 0) {  // a near tie between two of the three
      std::size_t a = axis(random);
      std::size_t b = (a + 1 + static_cast<std::size_t>(i % 2)) % 3;
      double nudged = std::fabs(n[a]);
      for (int k = steps(random); k != 0; k += k > 0 ? -1 : 1) {
        nudged = std::nextafter(nudged, k > 0 ? HUGE_VAL : 0.0);
      }
      n[b] = n[b] < 0 ? -nudged : nudged;
    }
    if (dot(n, n) == 0.0) {
      continue;
    }
    double reciprocal = 1.0 / std::sqrt(dot(n, n));
    const base_row& scaled = winning_row({n[0] * reciprocal, n[1] * reciprocal, n[2] * reciprocal});
    ASSERT_EQ(&scaled, &compiled_row(n)) << n[0] << " " << n[1] << " " << n[2];
  }
}

// The s axis (1 0 0) turns to (cos, sin), the t axis (0 -1 0) to (sin, -cos); quarter turns are
// exact, and every turn counts modulo 360. Offsets, rotation, scales and the trailing part are
// carried over, a scale of 0 written as 1; every number written anew is its shortest text.
TEST(StandardFaceToValveAligned, TurnsTheAxesByTheRotationAndKeepsTheFields) {
  const face_case cases[] = {
      {"0 0 90 1 1", "[ 0 1 0 0 ] [ 1 0 0 0 ] 90 1 1 "},
      {"0 0 180 1 1", "[ -1 0 0 0 ] [ 0 1 0 0 ] 180 1 1 "},
      {"0 0 270 1 1", "[ 0 -1 0 0 ] [ -1 0 0 0 ] 270 1 1 "},
      {"0 0 720 1 1", "[ 1 0 0 0 ] [ 0 -1 0 0 ] 720 1 1 "},
      {"0 0 -90 1 1", "[ 0 -1 0 0 ] [ -1 0 0 0 ] -90 1 1 "},
      {"0 0 30 1 1", "[ 0.8660254 0.5 0 0 ] [ 0.5 -0.8660254 0 0 ] 30 1 1 "},
      {"0 0 -45 1 1", "[ 0.70710677 -0.70710677 0 0 ] [ -0.70710677 -0.70710677 0 0 ] -45 1 1 "},
      {"0 0 123.4 1 1", "[ -0.5504807 0.83484787 0 0 ] [ 0.83484787 0.5504807 0 0 ] 123.4 1 1 "},
      // Components whose texts are longer than most, with and without their sign.
      {"0 0 -0.0000001 1 1",
       "[ 1 -0.0000000017453294 0 0 ] [ -0.0000000017453294 -1 0 0 ] -0.0000001 1 1 "},
      {"0 0 1e-30 1 1",
       "[ 1 0.000000000000000000000000000000017453292 0 0 ] [ "
       "0.000000000000000000000000000000017453292 -1 0 0 ] 0.000000000000000000000000000001 1 1 "},
      {"16 -8.5 0 -0.5 2 1 2 3", "[ 1 0 0 16 ] [ 0 -1 0 -8.5 ] 0 -0.5 2 1 2 3"},
      {"0.25 1e-3 0 0 0", "[ 1 0 0 0.25 ] [ 0 -1 0 0.001 ] 0 1 1 "},
      {"-0 064 0 -0 0.1", "[ 1 0 0 0 ] [ 0 -1 0 64 ] 0 1 0.1 "},
      // Texts of 0 that are no plain "0": 0 to compilers as well.
      {"0 0 0 0e-50 -0.000", "[ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1 "},
  };
  for (const face_case& c : cases) {
    std::string face = std::string("( 64 0 0 ) ( 0 0 0 ) ( 0 64 0 ) t ") + c.face;
    SCOPED_TRACE(face);
    aligned_line valve = to_valve(face);
    EXPECT_EQ(alignment_exact, valve.result);
    EXPECT_EQ(std::string("( 64 0 0 ) ( 0 0 0 ) ( 0 64 0 ) t ") + c.line, valve.line);
  }
  // Points written anew, in a line that is not in the plain form.
  aligned_line valve = to_valve("(0.5 0 0.1)\t(0 0 0.1) (0 64.000 0.1) t 0 0 0 1 1");
  EXPECT_EQ("( 0.5 0 0.1 ) ( 0 0 0.1 ) ( 0 64 0.1 ) t [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1 ", valve.line);
}

// Points on one line, and numbers that are not finite, give no projection: such a face converts
// as it does without the option. So does a face with a scale that compilers read as a number
// other than 0, and divide by, whose float is 0: the line written would say 0, which means 1. A
// text in neither layout is written back unchanged.
TEST(StandardFaceToValveAligned, ConvertsFacesWithoutAProjectionAsBefore) {
  for (const char* face : {
           "( 0 0 0 ) ( 64 64 0 ) ( 128 128 0 ) t 0 0 0 1 1 0 0 0",
           "( 32 32 0 ) ( 32 32 0 ) ( 32 32 0 ) t 0 0 0 1 1",
           "( 64 0 0 ) ( 0 0 0 ) ( 0 64 0 ) t 0 0 nan 1 1",
           "( 64 0 0 ) ( 0 0 0 ) ( 0 64 0 ) t 0 0 0 inf 1",
           "( 64 0 0 ) ( 0 0 0 ) ( nan 64 0 ) t 0 0 0 1 1",
           "( 64 0 0 ) ( 0 0 0 ) ( 0 64 0 ) t nan 0 0 1 1",
           "( 64 0 0 ) ( 0 0 0 ) ( 0 64 0 ) t 0 0 0 1e-50 1",
           "( 64 0 0 ) ( 0 0 0 ) ( 0 64 0 ) t 0 0 0 1 -0.51e-45 1 2 3",
       }) {
    SCOPED_TRACE(face);
    aligned_line valve = to_valve(face);
    EXPECT_EQ(alignment_invalid, valve.result);
    EXPECT_EQ(plain_to_valve(face), valve.line);
  }
  aligned_line unread = to_valve("( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) t 0 0 0 1\n");
  EXPECT_EQ(alignment_unread, unread.result);
  EXPECT_EQ("( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) t 0 0 0 1", unread.line);
}

// To standard: the fields that give the Valve 220 texture. A face converted to Valve 220 with
// the option comes back with its own numbers; other axes give the rotation and scales they
// stand for, an axis with a part along the normal moving the offset.
TEST(ValveFaceToStandardAligned, GivesTheFieldsOfTheSameTexture) {
  const face_case cases[] = {
      // Axes with a part along the normal: s = x + z = x + 64 on the plane z = 64.
      {"( 64 0 64 ) ( 0 0 64 ) ( 0 64 64 ) t [ 1 0 1 0 ] [ 0 -1 0 0 ] 0 1 1",
       "( 64 0 64 ) ( 0 0 64 ) ( 0 64 64 ) t 64 0 0 1 1 "},
      {"( 64 0 64 ) ( 0 0 64 ) ( 0 64 64 ) t [ 0.6 0 0.8 4 ] [ 0 -1 0 0 ] 0 1 1",
       "( 64 0 64 ) ( 0 0 64 ) ( 0 64 64 ) t 55.2 0 0 1.6666666 1 "},
      // Axes turned by 90 degrees under a rotation field of 0; the scales go with the axes.
      {"( 64 0 0 ) ( 0 0 0 ) ( 0 64 0 ) t [ 0 1 0 0 ] [ 1 0 0 0 ] 0 0.5 2",
       "( 64 0 0 ) ( 0 0 0 ) ( 0 64 0 ) t 0 0 90 0.5 2 "},
      // The rotation field is for editors; its turn modulo 360 and the scale signs choose among
      // the equal answers: here 0 with both scales negative rather than 180.
      {"( 64 0 0 ) ( 0 0 0 ) ( 0 64 0 ) t [ 1 0 0 0 ] [ 0 -1 0 0 ] 10 -1 -1",
       "( 64 0 0 ) ( 0 0 0 ) ( 0 64 0 ) t 0 0 0 -1 -1 "},
      {"( 64 0 0 ) ( 0 0 0 ) ( 0 64 0 ) t [ 0 1 0 0 ] [ 1 0 0 0 ] 440 1 1",
       "( 64 0 0 ) ( 0 0 0 ) ( 0 64 0 ) t 0 0 450 1 1 "},
      // A wall: the axis along the normal (x) is moved out of the base plane (y, z).
      {"( 0 64 0 ) ( 0 0 0 ) ( 0 0 64 ) t [ 0.5 1 0 3 ] [ 0 0 -1 0 ] 0 1 1 0 0 0",
       "( 0 64 0 ) ( 0 0 0 ) ( 0 0 64 ) t 3 0 0 1 1 0 0 0"},
  };
  for (const face_case& c : cases) {
    SCOPED_TRACE(c.face);
    aligned_line standard = to_standard(c.face);
    EXPECT_EQ(alignment_exact, standard.result);
    EXPECT_EQ(c.line, standard.line);
  }
}

// A coordinate written with more digits than a float holds is copied as written: its shortest
// text would move the plane, and on a 45 degree face the plane's base row with it (here north
// by 3e-12 as written; east, and sheared, with the points rounded to floats).
TEST(ValveFaceToStandardAligned, CopiesCoordinatesWhoseShortestTextWouldMoveThePlane) {
  const char* face =
      "( 489 1525.7272727272798 504 ) ( 489 1525.4545454545532 505 ) ( 489.75000000000273 "
      "1524.9772727272803 504 ) med_trim3_3 [ -2.914092670873481e-08 -2.9140926708748898e-08 "
      "-1.0000000079475246 -14 ] [ 0.6666666666667787 -0.6666666666671037 -0.18181818181818188 "
      "-3.211975 ] 301.83905 1 1";
  aligned_line standard = to_standard(face);
  EXPECT_EQ(alignment_exact, standard.result) << standard.line;
  EXPECT_EQ(0u, standard.line.find("( 489 1525.7272727272798 504 ) ( 489 1525.4545454545532 505 ) "
                                   "( 489.75000000000273 1524.9772727272803 504 ) med_trim3_3 "))
      << standard.line;
  // Coordinates whose shortest text reads as their own value are written anew.
  aligned_line valve = to_valve("( 64.50 0 0 ) ( 0 0 0 ) ( 0 64 0 ) t 0 0 0 1 1");
  EXPECT_EQ("( 64.5 0 0 ) ( 0 0 0 ) ( 0 64 0 ) t [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1 ", valve.line);
  valve = to_valve("( 64.123456789 0 0 ) ( 0 0 0 ) ( 0 64 0 ) t 0 0 0 1 1");
  EXPECT_EQ("( 64.123456789 0 0 ) ( 0 0 0 ) ( 0 64 0 ) t [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1 ",
            valve.line);
}

// Axes along the base axes, turned by a quarter turn or none, have their turn found without the
// trigonometry of the general fit: zeros of either sign, negative and extreme scales, axes with a
// part along the normal, and axes whose squares leave the range of a double (whose face then has
// no projection) must give what the general fit gives, as here.
TEST(ValveFaceToStandardAligned, FindsTheQuarterTurnsOfBaseAxesExactly) {
  const struct {
    const char* face;
    const char* fields;
    alignment_result result;
  } cases[] = {
      {"( 64 0 0 ) ( 0 0 0 ) ( 0 64 0 ) t [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1", "0 0 0 1 1 ",
       alignment_exact},
      {"( 64 0 0 ) ( 0 0 0 ) ( 0 64 0 ) t [ -0 1 -0 0 ] [ 1 -0 0 0 ] 90 1 1", "0 0 90 1 1 ",
       alignment_exact},
      {"( 64 0 0 ) ( 0 0 0 ) ( 0 64 0 ) t [ -1 -0 0 0 ] [ -0 1 0 0 ] 180 -0.5 2", "0 0 180 -0.5 2 ",
       alignment_exact},
      {"( 64 0 0 ) ( 0 0 0 ) ( 0 64 0 ) t [ 0 -1 0 0 ] [ -1 0 0 0 ] -90 3 7", "0 0 -90 3 7 ",
       alignment_exact},
      {"( 64 0 0 ) ( 0 0 0 ) ( 0 64 0 ) t [ -0 -1 0 0 ] [ -1 -0 0 0 ] -0 -3 -7", "0 0 -90 -3 -7 ",
       alignment_exact},
      {"( 64 0 0 ) ( 0 0 0 ) ( 0 64 0 ) t [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1e-38 3e38",
       "0 0 0 0.00000000000000000000000000000000000001 300000000000000000000000000000000000000 ",
       alignment_exact},
      {"( 64 0 0 ) ( 0 0 0 ) ( 0 64 0 ) t [ 0 1 0 0 ] [ 1 0 0 0 ] 0 1e-45 1e-45",
       "0 0 90 0.000000000000000000000000000000000000000000001 "
       "0.000000000000000000000000000000000000000000001 ",
       alignment_exact},
      {"( 0 64 0 ) ( 0 0 0 ) ( 0 0 64 ) t [ 0 -0 1 5 ] [ 0 1 0 -3 ] 0 1 1", "5 -3 90 1 1 ",
       alignment_exact},
      {"( 64 0 64 ) ( 0 0 64 ) ( 0 64 64 ) t [ 0 1 1 0 ] [ 1 0 -1 0 ] 0 1 1", "64 -64 90 1 1 ",
       alignment_exact},
      {"( 64 0 0 ) ( 0 0 0 ) ( 0 64 0 ) t [ 1e-200 0 0 0 ] [ 0 -1e-200 0 0 ] 0 1 1", "0 0 0 1 1 ",
       alignment_invalid},
      {"( 64 0 0 ) ( 0 0 0 ) ( 0 64 0 ) t [ 0 1e-200 0 0 ] [ 1e-200 0 0 0 ] 0 1 1", "0 0 0 1 1 ",
       alignment_invalid},
      {"( 64 0 0 ) ( 0 0 0 ) ( 0 64 0 ) t [ 1e200 0 0 0 ] [ 0 -1e200 0 0 ] 0 1 1", "0 0 0 1 1 ",
       alignment_invalid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.face);
    aligned_line standard = to_standard(c.face);
    EXPECT_EQ(c.result, standard.result);
    std::string_view face(c.face);
    EXPECT_EQ(std::string(face.substr(0, face.find(" t ") + 3)) + c.fields, standard.line);
  }
  // The angles of those turns as the library gives them, which the exact turns take for granted.
  constexpr double pi = 3.14159265358979323846;
  EXPECT_EQ(pi / 2.0, std::atan2(1.0, 0.0));
  EXPECT_EQ(-pi / 2.0, std::atan2(-1.0, 0.0));
  EXPECT_EQ(0.0, std::atan2(0.0, 1.0));
  EXPECT_FALSE(std::signbit(std::atan2(0.0, 1.0)));
  EXPECT_TRUE(std::signbit(std::atan2(-0.0, 1.0)));
}

// The plane of a floor or a wall is found without a square root or a division, which rests on
// the square root of a rounded square being the magnitude again; a square below the least normal
// double takes the general way, and one that underflows to 0 or overflows leaves no plane.
TEST(ValveFaceToStandardAligned, FindsThePlanesOfFloorsAndWallsExactly) {
  std::string tiny = "0." + std::string(79, '0') + "1";  // 1e-80: its normal's square is 1e-320
  std::string tinier = "0." + std::string(149, '0') + "1";
  const char* base_axes = " t [ 1 0 0 5 ] [ 0 -1 0 3 ] 0 1 1";
  const struct {
    std::string face;
    const char* fields;
    alignment_result result;
  } cases[] = {
      {"( " + tiny + " 0 0 ) ( 0 0 0 ) ( 0 " + tiny + " 0 )" + base_axes, "5 3 0 1 1 ",
       alignment_exact},
      {"( " + tinier + " 0 0 ) ( 0 0 0 ) ( 0 " + tinier + " 0 )" + base_axes, "5 3 0 1 1 ",
       alignment_invalid},
      {std::string("( 1e17 0 0 ) ( 0 0 0 ) ( 0 1e17 0 )") + base_axes, "5 3 0 1 1 ",
       alignment_exact},
      // A wall with zeros of either sign, and a u axis with a part along its normal.
      {"( -0 64 -0 ) ( -0 -0 -0 ) ( -0 -0 64 ) t [ 0 1 0.5 5 ] [ 0 0 -1 3 ] 0 1 1",
       "8.431148 -3.6975546 14.87244 0.9133808 1.0346615 ", alignment_fitted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.face);
    aligned_line standard = to_standard(c.face);
    EXPECT_EQ(c.result, standard.result);
    EXPECT_EQ(c.fields, standard.line.substr(standard.line.find(" t ") + 3));
  }
  std::mt19937_64 random(20261223);
  for (int i = 0; i < 200000; ++i) {
    double k = std::bit_cast<double>(random());
    double square = k * k;
    if (std::isfinite(square) && square >= DBL_MIN) {
      ASSERT_EQ(std::fabs(k), std::sqrt(square)) << k;
    }
  }
}

float field_value(std::string_view text) {
  float value = std::numeric_limits<float>::quiet_NaN();
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// Standard -> Valve 220 -> standard with the option: every face gets its own fields back.
TEST(ValveFaceToStandardAligned, GivesAConvertedFaceItsOwnFieldsBack) {
  const char* points[] = {
      "( 64 0 0 ) ( 0 0 0 ) ( 0 64 0 )",
      "( 0 0 64 ) ( 0 0 0 ) ( 64 0 0 )",
      "( 64 0 -64 ) ( 0 0 0 ) ( 0 64 0 )",
      "( 128 0 0 ) ( 192 64 32 ) ( 128 64 64 )",
      "( -64 32 128 ) ( 0 96 160 ) ( -64 96 128 )",
      "( 0.5 -3 7 ) ( 1024 17.25 -3 ) ( 5 900 -11 )",
  };
  const char* fields[] = {
      "0 0 0 1 1",     "16 -8.5 30 0.5 -1",      "-3 7 -45 0.25 0.25", "100 -200 720 -2 3",
      "1.5 0 210 1 1", "0 0 359.5 0.123 -0.777", "7 7 -270 -0.5 -0.5",
  };
  for (const char* p : points) {
    for (const char* f : fields) {
      std::string face = std::string(p) + " t " + f;
      SCOPED_TRACE(face);
      aligned_line valve = to_valve(face);
      ASSERT_EQ(alignment_exact, valve.result);
      aligned_line back = to_standard(valve.line);
      EXPECT_EQ(alignment_exact, back.result) << valve.line;
      EXPECT_EQ(face, back.line.substr(0, back.line.size() - 1)) << valve.line;
    }
  }
}

// The standard projection at a point of a floor (s axis (1 0 0), t axis (0 -1 0)).
void floor_projection(std::string_view standard, const double x[3], double* s, double* t) {
  // "( .. ) ( .. ) ( .. ) t xoff yoff rotation xscale yscale"
  std::string_view f = standard.substr(standard.find(" t ") + 3);
  double numbers[5];
  for (double& n : numbers) {
    std::size_t blank = f.find(' ');
    n = field_value(f.substr(0, blank));
    f = f.substr(blank == std::string_view::npos ? f.size() : blank + 1);
  }
  double r = numbers[2] * 3.14159265358979323846 / 180.0;
  *s = (std::cos(r) * x[0] + std::sin(r) * x[1]) / numbers[3] + numbers[0];
  *t = (std::sin(r) * x[0] - std::cos(r) * x[1]) / numbers[4] + numbers[1];
}

// Sheared axes have no exact standard form: the nearest rotation and scales, with the texture
// matched at the centroid of the three points.
TEST(ValveFaceToStandardAligned, FitsShearedAxesAtTheCentroid) {
  const char* face = "( 96 0 0 ) ( 0 0 0 ) ( 0 96 0 ) t [ 1 0 0 5 ] [ 0.6 -0.8 0 -7 ] 0 1 1";
  aligned_line standard = to_standard(face);
  EXPECT_EQ(alignment_fitted, standard.result);
  const double centroid[3] = {32, 32, 0};
  double s = 0;
  double t = 0;
  floor_projection(standard.line, centroid, &s, &t);
  EXPECT_NEAR(32 + 5, s, 1e-4) << standard.line;
  EXPECT_NEAR(0.6 * 32 - 0.8 * 32 - 7, t, 1e-4) << standard.line;
  // The fit splits the shear between the axes: neither stays as it was.
  EXPECT_EQ(std::string::npos, standard.line.find(" 0 1 1 ")) << standard.line;
}

TEST(ValveFaceToStandardAligned, ConvertsFacesWithoutAProjectionAsBefore) {
  for (const char* face : {
           "( 0 0 0 ) ( 64 64 0 ) ( 128 128 0 ) t [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1",
           "( 64 0 0 ) ( 0 0 0 ) ( 0 64 0 ) t [ 0 0 0 0 ] [ 0 -1 0 0 ] 0 1 1",
           "( 64 0 0 ) ( 0 0 0 ) ( 0 64 0 ) t [ 0 0 1 0 ] [ 0 -1 0 0 ] 0 1 1",
           "( 64 0 0 ) ( 0 0 0 ) ( 0 64 0 ) t [ 1 0 0 0 ] [ nan -1 0 0 ] 0 1 1",
           "( 64 0 0 ) ( 0 0 0 ) ( 0 64 0 ) t [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 inf 1",
           "( 64 0 0 ) ( 0 0 0 ) ( 0 64 0 ) t [ 1 0 0 0 ] [ 0 -1 0 0 ] nan 1 1",
           "( 64 0 0 ) ( 0 0 0 ) ( 0 64 0 ) t [ 1 0 0 0 ] [ 1 0 0 0 ] 0 1 1",
           // A zero axis stays one whatever the scales, however large.
           "( 64 0 0 ) ( 0 0 0 ) ( 0 64 0 ) t [ 0 0 0 16 ] [ 0 -1 0 -8.5 ] 8 438414220408 "
           "45596004391964",
           // A scale that compilers divide by, but whose float is 0, which means 1: whether the
           // axes along it are as tiny, or sheared.
           "( 64 0 0 ) ( 0 0 0 ) ( 0 64 0 ) t [ 1e-50 0 0 0 ] [ 0 -1 0 0 ] 0 1e-50 1",
           "( 0 0 64 ) ( 64 0 64 ) ( 0 64 65 ) t [ 11e-45 0 0 08 ] [ 5 -1 4 -8.1 ] 0 0.51e-45 0",
           "( 64 0 0 ) ( 0 0 0 ) ( 0 64 0 ) t [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 -1e-300 1 2 3",
       }) {
    SCOPED_TRACE(face);
    aligned_line standard = to_standard(face);
    EXPECT_EQ(alignment_invalid, standard.result);
    EXPECT_EQ(plain_to_standard(face), standard.line);
  }
}

// A text with single blanks is read in one pass, its doubles found on the way and the numbers
// whose text is their shortest text copied; the same text with a second blank after its "(" goes
// through the general reader, its doubles read from its fields' texts. Both must give the same
// line and the same result, whatever the numbers.
TEST(AlignedConversion, SingleBlankTextsConvertAsSpacedOutOnes) {
  const std::string_view standard_faces[] = {
      "( 64 0 0 ) ( 0 0 0 ) ( 0 64 0 ) t 0 0 0 1 1",
      "( 128 0 0 ) ( 192 64 32 ) ( 128 64 64 ) k_sr/brick3_2 16 -8 45 0.5 0.5 134217728 0 0",
      "( -64 32 128 ) ( 0 96 160 ) ( -64 96 128 ) e2u1/metal4_1 12.25 -6 30 0.5 -1 1 2 3",
      // Texts that are not their shortest texts, or not number texts: written anew.
      "( 64.50 -0 0 ) ( 0 064 0.0 ) ( 0 64 1.000000 ) t 0.50 -0.0 7.0 1.2500 0 0 0 0",
      // Coordinates with more digits than a float holds: copied as written.
      "( 1525.727273 0 0 ) ( 0 0 0.1234567 ) ( 0 64.333333 0 ) t 0 0 0 1 1",
      "( 1234567 -1234567 0 ) ( 0 0 0 ) ( 0 9999999.9 0 ) t 0.0000001 -0.000001 359.5 0.123 -0.777",
      // Numbers out of the plain reading's forms: exponents, long digit runs, infinities.
      "( 64 0 0 ) ( 0 0 0 ) ( 0 64 0 ) t 1e2 0 0 1 12345678",
      "( 489 1525.7272727272798 504 ) ( 489 1525.4545454545532 505 ) ( 489.75 1524.9772 504 ) t 0 "
      "0 0 1 1",
      "( 64 0 0 ) ( 0 0 0 ) ( 0 64 0 ) t 0 0 inf 1 1",
      // No projection: converted as without the option.
      "( 0 0 0 ) ( 64 64 0 ) ( 128 128 0 ) t 0 0 0 1 1 0 0 0",
      "( 64 0 0 ) ( 0 0 0 ) ( 0 64 0 ) t 0 0 nan 1 1",
  };
  const std::string_view valve_faces[] = {
      "( 64 0 0 ) ( 0 0 0 ) ( 0 64 0 ) t [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1",
      "( 128 0 0 ) ( 192 64 32 ) ( 128 64 64 ) k_sr/brick3_2 [ 0.666667 0.666667 0.333333 16 ] [ "
      "-0.666667 0.333333 0.666667 -8 ] 45 0.5 0.5 134217728 0 0",
      "( 64 0 64 ) ( 0 0 64 ) ( 0 64 64 ) t [ 0.6 0 0.8 4 ] [ 0 -1 0 0 ] 0 1 1",
      "( 64 0 0 ) ( 0 0 0 ) ( 0 64 0 ) t [ 0 1 0 16 ] [ 1 0 0 -8.5 ] 440 -0.5 2",
      "( 64.50 -0 0 ) ( 0 064 0 ) ( 0 64 0 ) t [ 1.0 0 0 0.50 ] [ 0 -1 0 -0 ] 10 -1 -1",
      // Sheared axes: fitted.
      "( 96 0 0 ) ( 0 0 0 ) ( 0 96 0 ) t [ 1 0 0 5 ] [ 0.6 -0.8 0 -7 ] 0 1 1",
      // Coordinates with more digits than a float holds, and numbers out of the plain forms.
      "( 1525.727273 0 0 ) ( 0 0 0.1234567 ) ( 0 64.333333 0 ) t [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1",
      "( 489 1525.7272727272798 504 ) ( 489 1525.4545454545532 505 ) ( 489.75000000000273 "
      "1524.9772727272803 504 ) med_trim3_3 [ -2.914092670873481e-08 -2.9140926708748898e-08 "
      "-1.0000000079475246 -14 ] [ 0.6666666666667787 -0.6666666666671037 -0.18181818181818188 "
      "-3.211975 ] 301.83905 1 1",
      "( 64 0 0 ) ( 0 0 0 ) ( 0 64 0 ) t [ 1e0 0 0 0 ] [ 0 -1 0 0 ] 0 1 0x1",
      // No projection.
      "( 64 0 0 ) ( 0 0 0 ) ( 0 64 0 ) t [ 0 0 0 0 ] [ 0 -1 0 0 ] 0 1 1",
      "( 64 0 0 ) ( 0 0 0 ) ( 0 64 0 ) t [ 1 0 0 0 ] [ nan -1 0 0 ] 0 1 1",
  };
  auto expect_alike = [](std::string_view face, aligned_line (*conversion)(std::string_view)) {
    SCOPED_TRACE(face);
    aligned_line plain = conversion(face);
    aligned_line spaced_out = conversion("( " + std::string(face.substr(1)));
    EXPECT_NE(alignment_unread, plain.result);
    EXPECT_EQ(plain.result, spaced_out.result);
    EXPECT_EQ(plain.line, spaced_out.line);
  };
  for (std::string_view face : standard_faces) {
    expect_alike(face, to_valve);
  }
  for (std::string_view face : valve_faces) {
    expect_alike(face, to_standard);
  }
}

// A number read from a plain face text for a line that keeps the alignment is copied when its
// value stays: the reader may mark its text as copyable only where it is the shortest text.
TEST(PlainReading, CopiesOnlyTheShortestTexts) {
  char padded[64];  // the text of the field read lies in it
  auto read = [&padded](const std::string& text) {
    std::memset(padded, '\n', sizeof padded);
    std::memcpy(padded, text.data(), text.size());
    face_field field{};
    double exact = 0.0;
    const char* end =
        read_plain_number_into<exact_values>(padded, padded + text.size(), &field, &exact);
    EXPECT_EQ(padded + text.size(), end) << text;
    return field;
  };
  auto expect_copied_if_shortest = [&](const std::string& text) {
    face_field field = read(text);
    char shortest[shortest_text_size];
    std::string written(shortest, format_shortest_number(field.number, shortest));
    int copied = field.kind == kept_number_kind || field.kind == shortest_text_kind;
    if (copied) {
      EXPECT_EQ(written, text);
      EXPECT_EQ(text, std::string(field.text));
    }
    return copied;
  };
  // Digit strings of up to seven digits, with the point at any place that leaves at most seven
  // digits either side, with and without a sign.
  std::mt19937 random(20261222);
  for (int i = 0; i < 200000; ++i) {
    std::uint32_t digits = i < 100000   ? static_cast<std::uint32_t>(i)
                           : i < 150000 ? static_cast<std::uint32_t>(random() % 1000000)
                                        : static_cast<std::uint32_t>(random() % 10000000);
    std::string m = std::to_string(digits);
    std::size_t decimals = random() % 8;
    std::string text = decimals == 0 ? m
                       : decimals < m.size()
                           ? m.substr(0, m.size() - decimals) + "." + m.substr(m.size() - decimals)
                           : "0." + std::string(decimals - m.size(), '0') + m;
    if (random() % 2 == 0) {
      text = "-" + text;
    }
    // Of up to six digits, every text is its float's shortest when no zero leads or ends it
    // needlessly; seven may be, and a copy must then be the shortest too.
    int copied = expect_copied_if_shortest(text);
    if (m.size() <= 6) {
      EXPECT_EQ(text != "-0" && (decimals == 0 || text.back() != '0'), copied) << text;
    }
  }
  // Written otherwise than the shortest text writes them.
  for (const char* text : {"0.50", "-0", "-0.0", "007", "01.5", ".5", "5.", "0.000", "1.2345678",
                           "1234567.5", "9999999.9", "0.1000000"}) {
    EXPECT_FALSE(expect_copied_if_shortest(text)) << text;
  }
  EXPECT_TRUE(expect_copied_if_shortest("1234567"));
  EXPECT_TRUE(expect_copied_if_shortest("0.123457"));
  EXPECT_TRUE(expect_copied_if_shortest("0.0000001"));
}

}  // namespace
