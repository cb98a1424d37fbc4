// The check of standard maps as the stock Kingpin compiler reads them: its reading, its verdicts
// on hand-made conversions, what it says of --keep-alignment's decimals, and, once the tool has
// --whole-numbers, that option's output on the real Valve 220 maps.
#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "real_maps.h"
#include "test_files.h"
#include "tool_runs.h"
#include "whole_number_check.h"

namespace {

// The compiler reads a word as atoi does: the integer prefix, a fraction cut towards zero.
TEST(StockCompilerReading, ReadsTheIntegerPrefixOfAWord) {
  const struct {
    const char* word;
    int value;
  } cases[] = {
      {"16.7", 16},
      {"-0.5", 0},
      {"986.6667", 986},
      {"30.9", 30},
      {"-16.9", -16},
      {"+5", 5},
      {"-0", 0},
      {"1e3", 1},  // no exponent
      {".5", 0},
      {"name", 0},
      {"-", 0},
      {"0x10", 0},
      {"99999999999", INT_MAX},
      {"-99999999999", INT_MIN},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.value, integer_prefix(c.word)) << c.word;
  }
}

// The scales are read as atof reads them: as decimals, with an exponent, up to a stray byte.
TEST(StockCompilerReading, ReadsScalesAsDecimals) {
  const struct {
    const char* word;
    double value;
  } cases[] = {
      {"0.5", 0.5}, {"-0.70710677", -0.70710677}, {"1e-05", 1e-05}, {"0.25x", 0.25}, {"x", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.value, decimal_prefix(c.word)) << c.word;
  }
}

// A face line as the compiler takes it: the same words, their numbers cut to integers but the
// scales'. A Valve 220 line or a line short of a field is not a standard line to it.
TEST(StockCompilerReading, ReadsAStandardLineWithIntegersButTheScales) {
  map_face face = read_face_as_stock_compiler(
      "  ( 0.5 -0.5 16.7 ) ( 64.9 -1.2 16 )\t( 0 63.99 16.0 ) base/floor 16.7 -0.5 30.9 0.25 0 "
      "1 2 3");
  ASSERT_EQ(face_standard, face.kind);
  EXPECT_EQ((point3{0, 0, 16}), face.points[0]);
  EXPECT_EQ((point3{64, -1, 16}), face.points[1]);
  EXPECT_EQ((point3{0, 63, 16}), face.points[2]);
  EXPECT_EQ("base/floor", face.texture);
  EXPECT_EQ(16, face.offset[0]);
  EXPECT_EQ(0, face.offset[1]);
  EXPECT_EQ(30, face.rotation);
  EXPECT_EQ(0.25, face.scale[0]);
  EXPECT_EQ(0, face.scale[1]);

  for (const char* text : {
           "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) t [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1",
           "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) t 0 0 0 1",
           "( 0 0 0 ( 1 0 0 ) ( 0 1 0 ) ) t 0 0 0 1 1",
       }) {
    EXPECT_EQ(face_unread, read_face_as_stock_compiler(text).kind) << text;
  }
}

// A field counts as fractional when the compiler does not read it as the value it has: "16.0"
// is read as meant, "1e3" is not.
TEST(StockCompilerReading, FindsTheFieldsThatTheCompilerCuts) {
  const struct {
    const char* text;
    int offsets;
    int rotation;
    int points;
  } cases[] = {
      {"( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) t 16.0 -0 90 0.5 0.5", 0, 0, 0},
      {"( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) t 0 -0.5 0 1 1", 1, 0, 0},
      {"( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) t 0 0 30.6 1 1", 0, 1, 0},
      {"( 0 0 0 ) ( 1 0 0 ) ( 0 1 986.6667 ) t 0 0 0 1 1", 0, 0, 1},
      {"( 0 0 0 ) ( 1e3 0 0 ) ( 0 1 0 ) t 1e1 0 0 1 1", 1, 0, 1},
  };
  for (const auto& c : cases) {
    fractional_fields f = fractions_of(c.text);
    EXPECT_EQ(c.offsets, f.offsets) << c.text;
    EXPECT_EQ(c.rotation, f.rotation) << c.text;
    EXPECT_EQ(c.points, f.points) << c.text;
  }
}

// Hand-made conversions in tests/whole_numbers: a Valve 220 box or prism (NAME.map) whose first
// face is the one under test, and standard conversions of it written by hand (NAME.KIND.map),
// the other faces exact. Where an error is given, it is worked out by hand from the two lines.
TEST(WholeNumberCheck, JudgesHandWrittenConversions) {
  const struct {
    const char* original;
    const char* converted;
    int pivot;
    int verdict;
    double error;  // negative: not pinned here
    int moved;
    int row_moved;
  } cases[] = {
      // xoff 0.3 and yoff -0.7, written as 0 and -1; as decimals the compiler reads 0 and 0;
      // an offset off by 8 is no rounding at all; points reversed turn the plane round.
      {"offsets", "whole", pivot_face_centre, fits_well, 0.3, 0, 0},
      {"offsets", "decimal", pivot_face_centre, unexplained, 0.7, 0, 0},
      {"offsets", "wrong", pivot_face_centre, unexplained, 7.7, 0, 0},
      {"offsets", "reversed", pivot_face_centre, unexplained, 0.3, 0, 1},
      // The v axis leans half a unit along u: no rotation and scales give it. A lean of 1e-5
      // moves the far edge by 0.00064 texel: a standard form for all practical purposes.
      {"sheared", "whole", pivot_face_centre, no_exact_form, 32, 0, 0},
      {"sheared_slightly", "whole", pivot_face_centre, fits_well, 0.00064, 0, 0},
      // A rotation of 30.6 on a floor 1024 units square around the origin, written as 31: 0.4
      // degree leaves up to 724 * 0.00698 = 5.05 texels at the corners. Read from "30.6" the
      // compiler turns it to 30, 0.6 degree off, which the fraction does not account for.
      {"rotation", "whole", pivot_face_centre, rotation_fraction, -1, 0, 0},
      {"rotation", "decimal", pivot_face_centre, unexplained, -1, 0, 0},
      // The same floor 4096 units out along x: offsets worked out at its centre keep the turn
      // about the centre; offsets left as they were turn it about the origin, 29 texels off at
      // the far corners, which only a turn about the origin accounts for.
      {"rotation_far", "whole", pivot_face_centre, rotation_fraction, -1, 0, 0},
      {"rotation_far", "plain", pivot_face_centre, unexplained, -1, 0, 0},
      {"rotation_far", "plain", pivot_texture_origin, rotation_fraction, -1, 0, 0},
      // A top at z = 986.6667 with u = (1 0 0.5): s = x + 493.33335 on it. Moved to 987 with
      // xoff 494 (the offset on the moved plane, 493.5, rounded up) it is 0.66665 texel off, which
      // the move accounts for; with 493 it is within half a texel though moved.
      {"plane", "whole", pivot_face_centre, plane_moved, 0.66665, 1, 0},
      {"plane", "near", pivot_face_centre, fits_well, 0.33335, 1, 0},
      // A wall on x + y = 64 whose written points lean it just towards the south row; on whole
      // points the tie goes to the west row. Fields for the west row keep it (its offset
      // 64 / sqrt 2 = 45.2548 rounded to 45); the south row's fields, read in the west row, run
      // backwards.
      {"diagonal", "whole", pivot_face_centre, fits_well, 0.2548, 0, 1},
      {"diagonal", "old_row", pivot_face_centre, unexplained, -1, 0, 1},
      // A corner cut on 2x + y + 2z = 128 whose point 63.9999 leans it to the west row, where
      // its texture (s = y, t = -z) is exact; on whole points the tie goes to the floor row,
      // where those axes are sheared: s = x, t = -y is 128 texels off at (0 128 0).
      {"corner", "whole", pivot_face_centre, no_exact_form, 128, 0, 1},
  };
  const std::string folder = WHOLE_NUMBER_DIR;
  for (const auto& c : cases) {
    std::string converted_name = std::string(c.original) + "." + c.converted + ".map";
    SCOPED_TRACE(converted_name);
    std::string original = read_file(folder + "/" + c.original + ".map");
    std::string converted = read_file(folder + "/" + converted_name);
    ASSERT_FALSE(original.empty());
    ASSERT_FALSE(converted.empty());
    whole_number_comparison comparison = compare_whole_numbers(original, converted, c.pivot);
    ASSERT_EQ("", comparison.problem);
    ASSERT_GE(comparison.faces.size(), 4u);  // the corner cut has four
    const whole_number_face& face = comparison.faces[0];
    EXPECT_EQ(5u, face.original_line);
    EXPECT_STREQ(verdict_name(c.verdict), verdict_name(face.verdict)) << face.error << " texel";
    if (c.error >= 0) {
      EXPECT_NEAR(c.error, face.error, 1e-3);  // the prism's points lean its wall a little
    }
    EXPECT_EQ(c.moved, face.moved);
    EXPECT_EQ(c.row_moved, face.row_moved);
    for (std::size_t f = 1; f < comparison.faces.size(); ++f) {
      EXPECT_EQ(fits_well, comparison.faces[f].verdict) << comparison.faces[f].original_line;
      EXPECT_LT(comparison.faces[f].error, 1e-9) << comparison.faces[f].original_line;
    }
  }
}

// The figures of a comparison, for the test's output.
std::string figures(const whole_number_summary& s) {
  char text[320];
  int written = std::snprintf(
      text, sizeof text,
      "%zu faces: within 0.01 texel %zu, within %.2f %zu; no exact form %zu, plane moved %zu, "
      "rotation's fraction %zu, unexplained %zu; worst %.6g (line %zu), with an exact form %.6g "
      "(line %zu)",
      s.compared, s.within_hundredth, whole_number_tolerance, s.within_half,
      s.verdicts[no_exact_form], s.verdicts[plane_moved], s.verdicts[rotation_fraction],
      s.verdicts[unexplained], s.worst, s.worst_line, s.worst_exact, s.worst_exact_line);
  return written > 0 && static_cast<std::size_t>(written) < sizeof text ? text : "?";
}

// The unexplained faces, the first ten of them with both texts.
std::string unexplained_table(const whole_number_comparison& comparison,
                              const std::string& original, const std::string& converted) {
  std::string table;
  std::size_t count = 0;
  for (const whole_number_face& face : unexplained_faces(comparison)) {
    if (++count > 10) {
      break;
    }
    char head[160];
    std::snprintf(head, sizeof head, "line %zu: %.6g texel (rotation's fraction %.3g)%s%s%s\n",
                  face.original_line, face.error, face.rotation_share,
                  face.broken ? ", no plane facing the original's way" : "",
                  face.row_moved ? ", base row moved" : "", face.moved ? ", plane moved" : "");
    table += head;
    table += "  < " + std::string(line_text(original, face.original_line)) + "\n";
    table += "  > " + std::string(line_text(converted, face.converted_line)) + "\n";
  }
  return table;
}

// Runs map220 with options on a map and returns the output map's text.
std::string converted_by_tool(const std::vector<std::string>& options, const std::string& input,
                              const TempDir& dir, const std::string& name) {
  fs::path output = dir.path() / name;
  std::vector<std::string> args = options;
  args.push_back(input);
  args.push_back(output.string());
  run_result run = run_tool(args);
  EXPECT_EQ(0, run.status) << run.err;
  return read_file(output);
}

#define PATH_OR_SKIP(path)                             \
  std::string path = map_path(GetParam());             \
  if (!fs::exists(path)) {                             \
    GTEST_SKIP() << path << " is not on this machine"; \
  }

// The four maps whose figures with --keep-alignment, read as the compiler reads them, were
// measured before the option came.
const real_map decimal_maps[] = {
    {REAL_MAP_DIR, "islesofdread1.map"},
    {REAL_MAP_DIR, "64u_rabbit.map"},
    {SHARED_MAP_DIR, "ericw-tools/LibreQuake/e3m4.map"},
    {SHARED_MAP_DIR, "supermatt-q2maps/smctf1.map"},
};

// --keep-alignment writes decimals, exact for compilers that read decimals. Read as the stock
// compiler reads them, the check must see faces move and put no face down to anything but a
// number the compiler cuts: a face whose line carries whole numbers only reads as written, and a
// face whose only fractions are in its offsets is off by less than a texel.
class DecimalConversionTest : public testing::TestWithParam<real_map> {};

TEST_P(DecimalConversionTest, FlagsTheFacesWhoseFractionsTheCompilerCuts) {
  PATH_OR_SKIP(path);
  TempDir dir;
  std::string original = read_file(path);
  std::string converted = converted_by_tool({"--keep-alignment"}, path, dir, "out.map");
  whole_number_comparison comparison =
      compare_whole_numbers(original, converted, pivot_face_centre);
  ASSERT_EQ("", comparison.problem);
  const whole_number_summary& summary = comparison.summary;
  std::printf("%s with --keep-alignment: %s\n", path.c_str(), figures(summary).c_str());
  EXPECT_GT(summary.verdicts[unexplained], 0u);
  EXPECT_GT(summary.within_half, summary.compared / 2);
  std::size_t whole_lines = 0;
  std::size_t offsets_only = 0;
  for (const whole_number_face& face : comparison.faces) {
    const fractional_fields& f = face.fractions;
    SCOPED_TRACE(std::string(line_text(converted, face.converted_line)));
    if (!f.offsets && !f.rotation && !f.points && face.exact_form) {
      ++whole_lines;
      EXPECT_LE(face.error, texel_tolerance) << "line " << face.original_line;
      EXPECT_EQ(fits_well, face.verdict) << "line " << face.original_line;
    } else if (f.offsets && !f.rotation && !f.points && face.exact_form) {
      ++offsets_only;
      EXPECT_LT(face.error, 1 + texel_tolerance) << "line " << face.original_line;
      EXPECT_FALSE(face.moved) << "line " << face.original_line;
    }
  }
  EXPECT_GT(whole_lines, 0u);
  EXPECT_GT(offsets_only, 0u);
}

INSTANTIATE_TEST_SUITE_P(Maps, DecimalConversionTest, testing::ValuesIn(decimal_maps), test_name);

// The real Valve 220 maps, every face line in that layout.
const real_map valve_maps[] = {
    {REAL_MAP_DIR, "64u_rabbit.map"},
    {REAL_MAP_DIR, "insane.map"},
    {REAL_MAP_DIR, "islesofdread1.map"},
    {REAL_MAP_DIR, "q2_lightmap_custom_scale.map"},
    {SHARED_MAP_DIR, "ericw-tools/LibreQuake/e3m4.map"},
    {SHARED_MAP_DIR, "ericw-tools/qbspfeatures.map"},
    {SHARED_MAP_DIR, "msrevive/NewDeralia.map"},
    {SHARED_MAP_DIR, "supermatt-q2maps/smctf1.map"},
    {SHARED_MAP_DIR, "supermatt-q2maps/smdm3.map"},
};

// 1 when the points, offsets and rotation of a standard line are written whole, a sign and
// digits: "-16", not "-16.000", which atoi reads alike.
int written_whole(std::string_view line) {
  std::vector<std::string_view> words;
  for (std::size_t at = 0; at < line.size();) {
    std::size_t end = line.find_first_of(" \t\r", at);
    end = end == std::string_view::npos ? line.size() : end;
    if (end > at) {
      words.push_back(line.substr(at, end - at));
    }
    at = end + 1;
  }
  if (words.size() < 21) {
    return 0;
  }
  constexpr std::size_t whole_words[] = {1, 2, 3, 6, 7, 8, 11, 12, 13, 16, 17, 18};
  for (std::size_t at : whole_words) {
    std::string_view word = words[at];
    std::size_t sign = !word.empty() && (word[0] == '-' || word[0] == '+') ? 1 : 0;
    if (word.size() == sign || word.find_first_not_of("0123456789", sign) != word.npos) {
      return 0;
    }
  }
  return 1;
}

// Every face line of the conversion carries whole points, offsets and rotation, written whole.
void expect_whole_fields(const whole_number_comparison& comparison, const std::string& converted) {
  std::size_t fractional = 0;
  std::size_t not_written_whole = 0;
  std::string lines;
  std::string decimal_lines;
  std::vector<std::string_view> converted_lines;  // by line number, from 1
  for (std::size_t at = 0; at <= converted.size();) {
    std::size_t end = converted.find('\n', at);
    end = end == std::string::npos ? converted.size() : end;
    converted_lines.push_back(std::string_view(converted).substr(at, end - at));
    at = end + 1;
  }
  for (const whole_number_face& face : comparison.faces) {
    const fractional_fields& f = face.fractions;
    std::string_view text = face.converted_line - 1 < converted_lines.size()
                                ? converted_lines[face.converted_line - 1]
                                : std::string_view();
    if ((f.offsets || f.rotation || f.points) && ++fractional <= 5) {
      lines += "  " + std::string(text) + "\n";
    }
    if (!written_whole(text) && ++not_written_whole <= 5) {
      decimal_lines += "  " + std::string(text) + "\n";
    }
  }
  EXPECT_EQ(0u, fractional) << "face lines with fractional points, offsets or rotation:\n" << lines;
  EXPECT_EQ(0u, not_written_whole)
      << "face lines whose points, offsets or rotation are not written whole:\n"
      << decimal_lines;
}

// The rule: every face that has an exact standard form lands within 0.51 texel as the stock
// compiler reads it, unless a moved plane or the rotation's fraction accounts for more.
class WholeNumbersTest : public testing::TestWithParam<real_map> {};

TEST_P(WholeNumbersTest, KeepsEveryExactFaceWithinHalfATexelWithKeepAlignment) {
  PATH_OR_SKIP(path);
  TempDir dir;
  std::string original = read_file(path);
  std::string converted =
      converted_by_tool({"--keep-alignment", "--whole-numbers"}, path, dir, "out.map");
  whole_number_comparison comparison =
      compare_whole_numbers(original, converted, pivot_face_centre);
  ASSERT_EQ("", comparison.problem);
  std::printf("%s with --keep-alignment --whole-numbers: %s\n", path.c_str(),
              figures(comparison.summary).c_str());
  EXPECT_GT(comparison.summary.compared, 0u);
  expect_whole_fields(comparison, converted);
  EXPECT_EQ(0u, comparison.summary.verdicts[unexplained])
      << unexplained_table(comparison, original, converted);
}

// Without --keep-alignment the fields start from those the plain conversion carries, rounded as
// they stand: measured against the plain conversion, a rotation's fraction turns the texture
// about the texture origin.
TEST_P(WholeNumbersTest, KeepsThePlainConversionWithinHalfATexel) {
  PATH_OR_SKIP(path);
  TempDir dir;
  std::string plain = converted_by_tool({}, path, dir, "plain.map");
  std::string converted = converted_by_tool({"--whole-numbers"}, path, dir, "out.map");
  whole_number_comparison comparison =
      compare_whole_numbers(plain, converted, pivot_texture_origin);
  ASSERT_EQ("", comparison.problem);
  std::printf("%s with --whole-numbers against the plain conversion: %s\n", path.c_str(),
              figures(comparison.summary).c_str());
  EXPECT_GT(comparison.summary.compared, 0u);
  expect_whole_fields(comparison, converted);
  EXPECT_EQ(0u, comparison.summary.verdicts[unexplained])
      << unexplained_table(comparison, plain, converted);
}

INSTANTIATE_TEST_SUITE_P(Maps, WholeNumbersTest, testing::ValuesIn(valve_maps), test_name);

// The real Valve 220 maps whose every face has whole points on its own plane.
const real_map whole_plane_maps[] = {
    {REAL_MAP_DIR, "64u_rabbit.map"},
    {REAL_MAP_DIR, "insane.map"},
    {SHARED_MAP_DIR, "ericw-tools/LibreQuake/e3m4.map"},
    {SHARED_MAP_DIR, "ericw-tools/qbspfeatures.map"},
    {SHARED_MAP_DIR, "supermatt-q2maps/smctf1.map"},
    {SHARED_MAP_DIR, "supermatt-q2maps/smdm3.map"},
};

// With whole numbers, in either mode, every point the compiler reads lies on the original plane,
// and the tool says that no plane had to move. e3m4.map's trims, whose points lie on planes such
// as 11y + 2z = 24516 and whose texture axes hold a double halfway between two floats, moved 96.
class WholePlanesTest : public testing::TestWithParam<real_map> {};

TEST_P(WholePlanesTest, MovesNoPlane) {
  PATH_OR_SKIP(path);
  TempDir dir;
  std::string original = read_file(path);
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--whole-numbers"},
        std::vector<std::string>{"--keep-alignment", "--whole-numbers"}}) {
    SCOPED_TRACE(options.front());
    fs::path output = dir.path() / "out.map";
    std::vector<std::string> args = options;
    args.push_back(path);
    args.push_back(output.string());
    run_result run = run_tool(args);
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_EQ(std::string::npos, run.err.find("had to move")) << run.err;
    whole_number_comparison comparison =
        compare_whole_numbers(original, read_file(output), pivot_face_centre);
    ASSERT_EQ("", comparison.problem);
    EXPECT_GT(comparison.summary.compared, 0u);
    EXPECT_EQ(0u, comparison.summary.planes_moved);
  }
}

INSTANTIATE_TEST_SUITE_P(Maps, WholePlanesTest, testing::ValuesIn(whole_plane_maps), test_name);

}  // namespace
