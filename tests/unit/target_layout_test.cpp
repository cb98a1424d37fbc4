// The conversion to a named layout, and the world entity's "mapversion" lines on either side of
// its classname line, in every mode: face lines already in the target copied as they are, the
// markers the target's, a second run that changes nothing, the textures with keep_alignment,
// the faces counted, and the same output in blocks on worker threads as line by line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "map_pass.h"
#include "pass_runs.h"
#include "projection_check.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

// The whole pass in memory, line by line or with the given threads; *result, when given, gets
// what it returned.
std::string convert_text(const std::string& map, convert_options options,
                         pass_threads threads = {0, default_batch_size}, pass_result* result = {}) {
  return convert_with(map, threads, options, result);
}

convert_options to(target_layout target, int keep_alignment = 0) {
  return convert_options{keep_alignment, target};
}

const char* mode_name(target_layout target) {
  return target == target_valve220 ? "valve220" : target == target_standard ? "standard" : "";
}

const target_layout all_modes[] = {target_automatic, target_valve220, target_standard};

// tests/fixtures/target_<name>.map converts to target_<name>.expected.map without a target, and
// to target_<name>.valve220.expected.map and target_<name>.standard.expected.map with one; with a
// target, converting the output again gives it back byte for byte.
class TargetFixtureTest : public testing::TestWithParam<const char*> {};

TEST_P(TargetFixtureTest, ConvertsToItsExpectedMapsAndTheTargetsOnlyOnce) {
  fs::path fixtures = FIXTURE_DIR;
  std::string stem = std::string("target_") + GetParam();
  fs::path input = fixtures / (stem + ".map");
  for (target_layout target : all_modes) {
    SCOPED_TRACE(mode_name(target));
    std::string mode = target == target_automatic ? "" : std::string(".") + mode_name(target);
    std::string expected = read_file(fixtures / (stem + mode + ".expected.map"));
    ASSERT_FALSE(expected.empty());
    TempDir dir;
    fs::path output = dir.path() / "out.map";
    ASSERT_EQ(pass_completed, convert_map_file(input.c_str(), output.c_str(), to(target)).status);
    EXPECT_EQ(expected, read_file(output));
    if (target != target_automatic) {
      EXPECT_EQ(expected, convert_text(expected, to(target)));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Maps, TargetFixtureTest,
                         testing::Values("standard_map", "valve_map", "mixed_map",
                                         "mapversion_lines", "valve_without_mapversion"));

// The layout of each brush face of a map, as the projection check reads it.
std::vector<int> face_kinds(const std::string& map) {
  std::vector<int> kinds;
  for (const map_brush& brush : read_brush_map(map).brushes) {
    for (const map_face& face : brush.faces) {
      kinds.push_back(face.kind);
    }
  }
  return kinds;
}

// With keep_alignment, a standard, a Valve 220 and a mixed map come out in the target layout
// with every texture where it was at every vertex, and a second run changes nothing.
TEST(TargetLayout, KeepsTheTexturesOfEveryFaceWithKeepAlignment) {
  for (const char* name : {"standard_map", "valve_map", "mixed_map"}) {
    std::string original =
        read_file(fs::path(FIXTURE_DIR) / (std::string("target_") + name + ".map"));
    for (target_layout target : {target_valve220, target_standard}) {
      SCOPED_TRACE(std::string(name) + " to " + mode_name(target));
      std::string converted = convert_text(original, to(target, 1));
      map_comparison comparison = compare_maps(original, converted);
      ASSERT_EQ("", comparison.problem);
      ASSERT_EQ(std::string(name) == "mixed_map" ? 12u : 6u, comparison.faces.size());
      for (const face_comparison& face : comparison.faces) {
        EXPECT_GE(face.vertices, 3) << "line " << face.original_line;
        EXPECT_LE(face.error, texel_tolerance) << "line " << face.original_line;
      }
      std::vector<int> kinds = face_kinds(converted);
      EXPECT_EQ(
          std::vector<int>(kinds.size(), target == target_valve220 ? face_valve : face_standard),
          kinds);
      EXPECT_EQ(converted, convert_text(converted, to(target, 1)));
    }
  }
}

// The world entity's "mapversion" lines before and after its classname line, going to either
// layout. A TrenchBroom map writes its key before the classname line; a line before the last
// lone "{" before it is another entity's.
TEST(TargetLayout, GivesTheWorldEntityTheTargetsMapversionLines) {
  const std::string world = "\"classname\" \"worldspawn\"\n";
  const std::string valve = "\"mapversion\" \"220\"\n";
  const std::string brush =
      "{\n( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) t [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1\n}\n";
  const std::string standard_brush = "{\n( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) t 0 0 0 1 1 \n}\n";
  const struct {
    const char* what;
    std::string map;
    std::string to_valve220;
    std::string to_standard;
  } cases[] = {
      {"before the classname line", "{\n" + valve + world + brush + "}\n",
       "{\n" + valve + world + brush + "}\n", "{\n" + world + standard_brush + "}\n"},
      {"after it", "{\n" + world + valve + brush + "}\n", "{\n" + world + valve + brush + "}\n",
       "{\n" + world + standard_brush + "}\n"},
      {"after other keys", "{\n" + world + "\"sky\" \"sr\"\n" + valve + brush + "}\n",
       "{\n" + world + "\"sky\" \"sr\"\n" + valve + brush + "}\n",
       "{\n" + world + "\"sky\" \"sr\"\n" + standard_brush + "}\n"},
      {"none", "{\n" + world + brush + "}\n", "{\n" + world + valve + brush + "}\n",
       "{\n" + world + standard_brush + "}\n"},
      {"none, and no key line after the classname line", "{\n" + world + "}\n",
       "{\n" + world + valve + "}\n", "{\n" + world + "}\n"},
      {"none, the classname line last", "{\n\"classname\" \"worldspawn\"",
       "{\n\"classname\" \"worldspawn\"\n" + valve, "{\n\"classname\" \"worldspawn\""},
      {"another value, indented, before", "{\n\t\"mapversion\"  \"510\" \n" + world + "}\n",
       "{\n\t\"mapversion\"  \"220\" \n" + world + "}\n", "{\n" + world + "}\n"},
      {"an empty value, after", "{\n" + world + "\"mapversion\" \"\"\n" + brush + "}\n",
       "{\n" + world + valve + brush + "}\n", "{\n" + world + standard_brush + "}\n"},
      {"both sides", "{\n\"mapversion\" \"510\"\n" + world + valve + brush + "}\n",
       "{\n" + valve + world + brush + "}\n", "{\n" + world + standard_brush + "}\n"},
      {"twice after", "{\n" + world + valve + "\"wad\" \"a\"\n" + valve + brush + "}\n",
       "{\n" + world + valve + "\"wad\" \"a\"\n" + brush + "}\n",
       "{\n" + world + "\"wad\" \"a\"\n" + standard_brush + "}\n"},
      // Not a key line: going to Valve 220 the world still has none.
      {"a comment holding the key, before", "{\n// \"mapversion\"\n" + world + "}\n",
       "{\n// \"mapversion\"\n" + world + valve + "}\n", "{\n" + world + "}\n"},
      {"in an earlier entity", "{\n" + valve + "}\n{\n" + world + brush + "}\n",
       "{\n" + valve + "}\n{\n" + world + valve + brush + "}\n",
       "{\n" + valve + "}\n{\n" + world + standard_brush + "}\n"},
      {"before a brush that precedes the classname line", "{\n" + valve + brush + world + "}\n",
       "{\n" + valve + brush + world + valve + "}\n",
       "{\n" + valve + standard_brush + world + "}\n"},
      {"and no world entity", "{\n" + valve + brush + "}\n", "{\n" + valve + brush + "}\n",
       "{\n" + valve + standard_brush + "}\n"},
      {"CR LF", "{\r\n\"mapversion\" \"1\"\r\n\"classname\" \"worldspawn\"\r\n}\r\n",
       "{\r\n\"mapversion\" \"220\"\r\n\"classname\" \"worldspawn\"\r\n}\r\n",
       "{\r\n\"classname\" \"worldspawn\"\r\n}\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (target_layout target : {target_valve220, target_standard}) {
      SCOPED_TRACE(mode_name(target));
      const std::string& expected = target == target_valve220 ? c.to_valve220 : c.to_standard;
      std::string converted = convert_text(c.map, to(target));
      EXPECT_EQ(expected, converted);
      EXPECT_EQ(converted, convert_text(converted, to(target)));
    }
  }
}

// Without a target, a Valve 220 map's "mapversion" line goes when it stands in the world entity
// before its classname line: after the last lone "{" line before it, blanks around the brace
// allowed. One in an earlier entity, before that brace, stays; a standard map's is copied, and
// the inserted line follows the classname line, as ever.
TEST(MapversionMend, DropsAValveMapsWorldLineBeforeItsClassnameLine) {
  const std::string world = "\"classname\" \"worldspawn\"\n";
  const std::string valve = "\"mapversion\" \"220\"\n";
  // A Valve 220 map's brush, and what it becomes; the standard map's, and what it becomes.
  const std::string brush =
      "{\n( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) t [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1\n}\n";
  const std::string converted = "{\n( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) t 0 0 0 1 1 \n}\n";
  const std::string standard_brush = "{\n( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) t 0 0 0 1 1\n}\n";
  const std::string standard_converted =
      "{\n( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) t [ 1 0 0 0 ] [ 0 1 0 0 ] 0 1 1 \n}\n";
  const struct {
    const char* what;
    std::string map;
    std::string expected;
  } cases[] = {
      {"right before", "{\n" + valve + world + brush + "}\n", "{\n" + world + converted + "}\n"},
      {"blanks around the brace, keys between",
       " {\t\n" + valve + "\"sky\" \"sr\"\n" + world + brush,
       " {\t\n\"sky\" \"sr\"\n" + world + converted},
      {"two of them, one a comment", "{\n" + valve + "// \"mapversion\"\n" + world + brush,
       "{\n" + world + converted},
      {"and one after", "{\n" + valve + world + valve + brush, "{\n" + world + converted},
      {"an earlier entity's", "{\n" + valve + "}\n{\n" + world + brush,
       "{\n" + valve + "}\n{\n" + world + converted},
      {"before the first lone brace", valve + "{\n" + world + brush,
       valve + "{\n" + world + converted},
      {"a brace with more on its line is no lone brace", "{\n" + valve + "{ }\n" + world + brush,
       "{\n{ }\n" + world + converted},
      {"no world entity after it", "{\n" + valve + brush + "}\n",
       "{\n" + valve + converted + "}\n"},
      {"a standard map's", "{\n" + valve + world + standard_brush + "}\n",
       "{\n" + valve + world + valve + standard_converted + "}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, convert_text(c.map, to(target_automatic)));
  }
}

// Past what a hold may keep (hold_room), each hold ends by its simple rule, with the same
// output in blocks on worker threads as line by line: a "mapversion" line far before the
// classname line, or before a line longer than a piece, is kept as another entity's; going to
// Valve 220, the world's line is inserted after the classname line when many keys follow it,
// and a "mapversion" key line far down those keys is dropped, so that the world holds one.
TEST(TargetLayout, EndsAHoldThatOutgrowsItsRoomByItsRule) {
  const std::string world = "\"classname\" \"worldspawn\"\n";
  const std::string valve = "\"mapversion\" \"220\"\n";
  const std::string brush =
      "{\n( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) t [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1\n}\n";
  std::string many_keys;
  for (int i = 0; i < 1000; ++i) {
    many_keys += "\"key" + std::to_string(i) + "\" \"value\"\n";
  }
  ASSERT_GT(many_keys.size(), hold_room);
  const std::string few_keys = many_keys.substr(0, many_keys.find("\"key40\""));
  const std::string long_line = "\"wad\" \"" + std::string(2000, 'w') + "\"\n";
  const struct {
    const char* what;
    target_layout target;
    std::string map;
    std::string expected;
  } cases[] = {
      {"a few keys before the classname line", target_standard,
       "{\n" + valve + few_keys + world + "}\n", "{\n" + few_keys + world + "}\n"},
      {"many keys before it", target_standard, "{\n" + valve + many_keys + world + "}\n",
       "{\n" + valve + many_keys + world + "}\n"},
      {"a long line before it", target_standard, "{\n" + valve + long_line + world + "}\n",
       "{\n" + valve + long_line + world + "}\n"},
      {"a few keys after the classname line", target_valve220,
       "{\n" + world + few_keys + "\"mapversion\" \"1\"\n" + brush + "}\n",
       "{\n" + world + few_keys + valve + brush + "}\n"},
      {"many keys after it", target_valve220,
       "{\n" + world + many_keys + "\"mapversion\" \"1\"\n" + brush + "}\n",
       "{\n" + world + valve + many_keys + brush + "}\n"},
      {"a long line after it", target_valve220,
       "{\n" + world + long_line + "\"mapversion\" \"1\"\n" + brush + "}\n",
       "{\n" + world + valve + long_line + brush + "}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string map = c.map + brush;
    std::string expected = c.expected;
    if (c.target == target_standard) {
      map += "{\n" + valve + "}\n";  // after the world's classname line: dropped
      expected += "{\n( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) t 0 0 0 1 1 \n}\n{\n}\n";
    } else {
      expected += brush;
    }
    for (pass_threads threads : {pass_threads{0, default_batch_size}, pass_threads{3, 2048}}) {
      EXPECT_EQ(expected, convert_text(map, to(c.target), threads)) << threads.workers;
    }
  }
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// The threaded pass takes over once the holds are settled: a world whose key lines run through
// many blocks, with its "mapversion" line at their end, comes out as line by line, in every mode.
TEST(TargetLayout, SettlesTheHoldsBeforeTheBlocks) {
  std::string keys;
  for (int i = 0; i < 300; ++i) {
    keys += "\"key" + std::to_string(i) + "\" \"value\"\n";
  }
  std::string faces;
  for (int i = 0; i < 2000; ++i) {
    faces += i % 3 == 0 ? "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) t [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1\n"
                        : "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) t 0 0 0 1 1\n";
  }
  for (const std::string& head :
       {"{\n\"mapversion\" \"510\"\n" + keys + "\"classname\" \"worldspawn\"\n",
        "{\n\"classname\" \"worldspawn\"\n" + keys + "\"mapversion\" \"510\"\n"}) {
    std::string map = head + "{\n" + faces + "}\n}\n{\n\"mapversion\" \"2\"\n}\n";
    for (target_layout target : all_modes) {
      for (int keep_alignment : {0, 1}) {
        SCOPED_TRACE(std::string(mode_name(target)) + (keep_alignment ? ", keep alignment" : ""));
        pass_result by_line{};
        std::string expected = convert_text(map, to(target, keep_alignment),
                                            pass_threads{0, default_batch_size}, &by_line);
        // The world's line made 220 where it stood, the last entity's copied; or none at all.
        EXPECT_EQ(target == target_valve220 ? 1u : 0u,
                  count_of(expected, "\"mapversion\" \"220\""));
        EXPECT_EQ(target == target_valve220 ? 2u : 0u, count_of(expected, "\"mapversion\""));
        for (pass_threads threads : {pass_threads{1, 2048}, pass_threads{4, 4096}}) {
          pass_result in_blocks{};
          EXPECT_EQ(expected, convert_text(map, to(target, keep_alignment), threads, &in_blocks));
          EXPECT_EQ(by_line.faces.from_valve, in_blocks.faces.from_valve);
          EXPECT_EQ(by_line.faces.from_standard, in_blocks.faces.from_standard);
          EXPECT_EQ(by_line.faces.already_in_target, in_blocks.faces.already_in_target);
          EXPECT_EQ(by_line.faces.texture_moved, in_blocks.faces.texture_moved);
        }
      }
    }
  }
}

// Each face line that fits a piece is counted once: converted from its layout, unread, or,
// with a target, already in it, then copied as it is; a line in the target's layout counts as
// such only when it reads in that layout, else as unread.
TEST(TargetLayout, CountsTheFacesOfAMixedMap) {
  const std::string map =
      "{\n\"classname\" \"worldspawn\"\n{\n"
      "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) t 0 0 0 1 1\n"
      "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) t 0 0 0 1 1\n"
      "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) t [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1\n"
      "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) t 0 0\n"                // standard, unread
      "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) t [ 1 0 0 0 ] 0 1 1\n"  // Valve 220, unread
      "}\n}\n";
  const struct {
    target_layout target;
    unsigned long long from_valve, from_standard, unread, already_in_target;
  } cases[] = {
      {target_automatic, 1, 2, 2, 0},
      // Copied lines count as in the target, whether they read or not.
      {target_valve220, 0, 2, 1, 2},
      {target_standard, 1, 0, 1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(mode_name(c.target));
    for (int keep_alignment : {0, 1}) {
      pass_result result{};
      convert_text(map, to(c.target, keep_alignment), pass_threads{0, default_batch_size}, &result);
      EXPECT_EQ(c.from_valve, result.faces.from_valve);
      EXPECT_EQ(c.from_standard, result.faces.from_standard);
      EXPECT_EQ(c.unread, result.faces.unread);
      EXPECT_EQ(c.already_in_target, result.faces.already_in_target);
    }
  }
}

}  // namespace
