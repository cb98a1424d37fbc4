// The pass with whole numbers: a brush's face lines held together and written with their
// polygons, the note's counts, and the threaded pass's blocks, which never cut a brush in two.
#include "brush_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "convert_map.h"
#include "map_pass.h"
#include "pass_runs.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

const pass_threads line_by_line{0, default_batch_size};
constexpr convert_options aligned_whole{.keep_alignment = 1, .whole_numbers = 1};
constexpr convert_options plain_whole{.whole_numbers = 1};

std::vector<unsigned long long> lines_of(const unsigned long long* lines, std::size_t count) {
  return std::vector<unsigned long long>(lines, lines + count);
}

// The six faces the option is for, each the last face of its brush, in the Valve 220 map
// six_faces.map: fractional offsets (line 13), a rotation of 30.6 on a floor 4096 units
// square (22), fractional points on x + y = 64 (30), points whose whole ones tip the base row
// (37), a top at z = 986.6667 (47) and a face whole already (55). With --keep-alignment the first
// four keep their texture within half a texel but the rotation, 20 texels off at the corners;
// the top moves to 987.
TEST(WholeNumbersPass, WritesEachBrushWithItsPolygons) {
  fs::path fixtures = WHOLE_FIXTURE_DIR;
  std::string map = read_file(fixtures / "six_faces.map");
  std::string expected = read_file(fixtures / "six_faces.keep_alignment.map");
  for (pass_threads threads : {line_by_line, pass_threads{3, 2048}}) {
    pass_result result{};
    EXPECT_EQ(expected, convert_with(map, threads, aligned_whole, &result));
    EXPECT_EQ(1u, result.whole.off);
    EXPECT_NEAR(20.0, result.whole.largest_error, 0.05);
    EXPECT_EQ(std::vector<unsigned long long>{22},
              lines_of(result.whole.off_lines, result.whole.off_line_count));
    EXPECT_EQ(1u, result.whole.moved);
    EXPECT_EQ(std::vector<unsigned long long>{47},
              lines_of(result.whole.moved_lines, result.whole.moved_line_count));
    EXPECT_EQ(34u, result.faces.from_valve);
    EXPECT_EQ(0u, result.alignment.fitted + result.alignment.invalid);
  }
  // Without --keep-alignment the rotation is rounded as it stands, about the texture origin,
  // which moves the far corners more.
  pass_result plain{};
  convert_with(map, line_by_line, plain_whole, &plain);
  EXPECT_EQ(1u, plain.whole.off);
  EXPECT_GT(plain.whole.largest_error, 30.0);
  EXPECT_EQ(1u, plain.whole.moved);
}

// A face line with a quote in it ends the run before it, since a marker rule might take it; when
// none does, it is written in whole numbers all the same, as a run of its own.
TEST(WholeNumbersPass, WritesAFaceLineWithAQuoteInWholeNumbers) {
  const std::string map =
      "{\n\"classname\" \"worldspawn\"\n"
      "( 0 0 64 ) ( 1 0 64 ) ( 0 1 64 ) t [ 1 0 0 0.5 ] [ 0 -1 0 0 ] 0 1 1 \"note\"\n}\n";
  EXPECT_EQ(
      "{\n\"classname\" \"worldspawn\"\n"
      "( 0 0 64 ) ( 1 0 64 ) ( 0 1 64 ) t 0 0 0 1 1 \"note\"\n}\n",
      convert_with(map, line_by_line, aligned_whole));
}

// With --to standard the standard lines are in the target layout already: those whose numbers
// are whole are copied as they stand, indentation and line end included; one with fractions is
// written anew in whole numbers, by the rule of each mode (the rotation by its error on this
// 64 unit top when keeping the alignment, 30 leaving 0.638 texel where 31 leaves 0.684; rounded
// as it stands without). A map without a worldspawn line, whose markers no rule touches.
TEST(WholeNumbersPass, MakesStandardLinesWholeForTheStandardTarget) {
  const std::string walls =
      "{\r\n"
      "\t( 0 64 0 ) ( 0 0 0 ) ( 64 0 0 ) floor 0 0 0 1 1\r\n"
      "\t( 0 0 64 ) ( 0 0 0 ) ( 0 64 0 ) wall +0 0.0 90 1 1 0 0 0\r\n"
      "\t( 64 64 0 ) ( 64 0 0 ) ( 64 0 64 ) wall 0 0 0 0.5 0.5\r\n"
      "\t( 64 0 0 ) ( 0 0 0 ) ( 0 0 64 ) wall 0 0 0 1 1\r\n"
      "\t( 0 64 64 ) ( 0 64 0 ) ( 64 64 0 ) wall 0 0 0 1 1\r\n";
  const std::string top = "\t( 64 0 64 ) ( 0 0 64 ) ( 0 64 64 ) top 16.7 -0.5 30.6 1 1\r\n}\r\n";
  const std::string map = walls + top;
  const struct {
    convert_options options;
    std::string written;
  } cases[] = {
      {{.keep_alignment = 1, .target = target_standard, .whole_numbers = 1},
       "( 64 0 64 ) ( 0 0 64 ) ( 0 64 64 ) top 17 0 30 1 1 \r\n}\r\n"},
      {{.target = target_standard, .whole_numbers = 1},
       "( 64 0 64 ) ( 0 0 64 ) ( 0 64 64 ) top 17 0 31 1 1 \r\n}\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.keep_alignment ? "keeping the alignment" : "plain");
    for (pass_threads threads : {line_by_line, pass_threads{2, 2048}}) {
      pass_result result{};
      EXPECT_EQ(walls + c.written, convert_with(map, threads, c.options, &result));
      EXPECT_EQ(6u, result.faces.already_in_target);
      EXPECT_EQ(1u, result.whole.off);
      EXPECT_EQ(std::vector<unsigned long long>{7},
                lines_of(result.whole.off_lines, result.whole.off_line_count));
      EXPECT_EQ(0u, result.whole.moved);
    }
    // Whole already: nothing changes.
    EXPECT_EQ(walls + "}\r\n", convert_with(walls + "}\r\n", line_by_line, c.options));
  }
}

// Whole numbers are for the standard lines the tool writes: a standard map going to Valve 220
// comes out as it does without them, and so do the Valve 220 lines of a mixed map going there.
TEST(WholeNumbersPass, LeavesTheConversionToValve220AsItIs) {
  fs::path fixtures = FIXTURE_DIR;
  for (const char* name : {"standard_map.map", "first_face_decides.map", "crlf_map.map"}) {
    SCOPED_TRACE(name);
    std::string map = read_file(fixtures / name);
    for (int keep_alignment : {0, 1}) {
      pass_result result{};
      EXPECT_EQ(convert_with(map, line_by_line, convert_options{.keep_alignment = keep_alignment}),
                convert_with(map, line_by_line,
                             convert_options{.keep_alignment = keep_alignment, .whole_numbers = 1},
                             &result));
      EXPECT_EQ(0u, result.whole.off + result.whole.moved);
    }
  }
}

// The holds of the marker rules around runs of face lines: a map whose world entity's face lines
// stand without a brush's "{", each line padded to 1000 bytes in its trailing part, so that a run
// outgrows a hold's room many times over, and a head of comment lines that leaves the hold's
// start near the end of the writer's buffer. Going to Valve 220 every face line is copied, with
// whole numbers or without, so the markers must come out as they do without them.
TEST(WholeNumbersPass, KeepsTheMarkerHoldsWithinTheirRoomAroundRuns) {
  std::string face = "( 0 0 64 ) ( 1 0 64 ) ( 0 1 64 ) t [ 1 0 0 0.5 ] [ 0 -1 0 0 ] 0 1 1";
  face.resize(1000, ' ');
  auto faces = [&face](int count) {
    std::string lines;
    for (int i = 0; i < count; ++i) {
      lines += face + "\n";
    }
    return lines;
  };
  auto comments = [](std::size_t size) {
    const std::string line = "// " + std::string(76, 'c') + "\n";
    std::string head;
    while (head.size() + line.size() <= size) {
      head += line;
    }
    return head;
  };
  const struct {
    const char* what;
    std::string map;
  } cases[] = {
      {"after the classname line, the hold's start 22 KB before the buffer's end",
       comments(240000) + "{\n\"classname\" \"worldspawn\"\n" + faces(100) + "}\n"},
      {"a run and its outgrown lines after the classname line",
       comments(100000) + "{\n\"classname\" \"worldspawn\"\n" + faces(300) + "}\n"},
      {"before the classname line, the held output ending past the buffer's end",
       comments(100000) + "{\n\"mapversion\" \"510\"\n" + faces(267) +
           "\"classname\" \"worldspawn\"\n}\n"},
      {"before the classname line, a run within the buffer",
       "{\n\"mapversion\" \"510\"\n" + faces(100) + "\"classname\" \"worldspawn\"\n}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string expected =
        convert_with(c.map, line_by_line, convert_options{.target = target_valve220});
    for (pass_threads threads : {line_by_line, pass_threads{3, 2048}}) {
      EXPECT_TRUE(expected ==
                  convert_with(c.map, threads,
                               convert_options{.target = target_valve220, .whole_numbers = 1}));
    }
  }
}

// A worker's block: its output, a writer without a file of the room open_batch_pass gives a block
// of brush_run_block_size, takes a brush of max_brush_faces ordinary face lines whole, as it does
// a brush of six, instead of leaving it and the rest of the block to the pass's own thread.
TEST(WholeNumbersPass, ConvertsABrushOfTheMostFacesInAWorkersBlock) {
  const std::string face =
      "( 4096 0 16.5 ) ( 0 0 16.5 ) ( 0 4096 16.5 ) top [ 0.86074203 0.50904142 0 3.25 ] "
      "[ 0.50904142 -0.86074203 0 0.5 ] 30.6 1 1\n";
  for (std::size_t faces : {std::size_t{6}, std::size_t{60}, max_brush_faces}) {
    SCOPED_TRACE(std::to_string(faces) + " faces");
    std::string block = "{\n";
    for (std::size_t i = 0; i < faces; ++i) {
      block += face;
    }
    block += "}\n";
    line_reader reader;
    open_memory_reader(&reader, block.data(), block.size(), line_end_lf);
    std::vector<char> room(2 * brush_run_block_size + 2 * output_buffer_size);
    line_writer output;
    open_line_writer(&output, nullptr, room.data(), room.size());
    brush_run held;
    held.count = 0;
    pass_state state{start_markers(1, target_automatic), plain_whole, 0, {}, {}, {}, &held, 0};
    state.markers.worldspawn_seen = 1;
    convert_lines(&reader, &state, &output, while_room);
    EXPECT_EQ(block.size(), reader.begin);
    EXPECT_EQ(faces, state.faces.from_valve);
  }
}

// A prism over a polygon of 300 sides, its top and bottom last: a run longer than a block (each
// line padded in its trailing part), which outgrows the hold. The sides after the hold's, with
// the top and bottom, would close a polygon of their own around each of them, which a face beyond
// the hold must not get.
std::string many_sided_prism() {
  constexpr int sides = 300;
  constexpr double radius = 2048.0;
  std::string brush = "{\n";
  char line[256];
  for (int k = 0; k < sides; ++k) {
    double angle = 2.0 * 3.14159265358979323846 * k / sides;
    double c = std::cos(angle);
    double s = std::sin(angle);
    double x = radius * c;
    double y = radius * s;
    // p1 above p2, p3 back along the side: the normal points out.
    std::snprintf(line, sizeof line,
                  "( %.6f %.6f 64 ) ( %.6f %.6f 0 ) ( %.6f %.6f 0 ) side [ %.8f %.8f 0 0.3 ] "
                  "[ 0 0 -1 0 ] 0 1 1 0 0 0",
                  x, y, x, y, x + 64.0 * s, y - 64.0 * c, -s, c);
    brush += line + std::string(800, ' ') + "\n";
  }
  brush += "( 64 0 64 ) ( 0 0 64 ) ( 0 64 64 ) top [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1\n";
  brush += "( 0 64 0 ) ( 0 0 0 ) ( 64 0 0 ) bottom [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1\n";
  return brush + "}\n";
}

// A large map, in blocks of the least size the option allows: brushes of every size meet a
// block's end, one of 302 faces is longer than a block and outgrows the hold, long lines and
// lines with a quote end runs, and runs of standard lines, which go to Valve 220 as usual, grow
// beyond a worker's output room. The
// bytes, the counts and the notes are those of the conversion line by line.
TEST(WholeNumbersPass, CutsBlocksBetweenBrushesAsLineByLine) {
  std::string six = read_file(fs::path(WHOLE_FIXTURE_DIR) / "six_faces.map");
  std::string brushes = six.substr(six.find("// brush"));
  brushes = brushes.substr(0, brushes.rfind("}\n"));  // the world entity's closing brace
  const std::string big_face =
      "( 4096 0 16.5 ) ( 0 0 16.5 ) ( 0 4096 16.5 ) top [ 0.86074203 0.50904142 0 3.25 ] "
      "[ 0.50904142 -0.86074203 0 0.5 ] 30.6 1 1";
  for (const char* line_end : {"\n", "\r\n"}) {
    std::string map = std::string("{") + line_end + "\"classname\" \"worldspawn\"" + line_end;
    for (int i = 0; i < 120; ++i) {
      std::string indent(static_cast<std::size_t>(i * 37 % 300), ' ');
      std::string part = brushes;
      for (std::size_t at = part.find("\n("); at != std::string::npos;
           at = part.find("\n(", at + 1 + indent.size())) {
        part.insert(at + 1, indent);  // shifts every cut
      }
      if (i % 17 == 5) {
        part += many_sided_prism();
      }
      if (i % 13 == 7) {
        part += "{\n" + big_face + "\n" + std::string(3000, 'x') + "\n" + big_face +
                " \"quoted\"\n" + big_face + "\n}\n";
      }
      if (i % 11 == 3) {
        part += "{\n";
        for (int f = 0; f < 120; ++f) {
          part += big_face + "\n";
        }
        part += "}\n";
      }
      if (i >= 90) {  // standard lines that grow fivefold: blocks beyond a worker's room
        part += "{\n";
        for (int f = 0; f < 127; ++f) {
          part += "( 1e38 -1e38 1e38 ) ( 2e37 3e36 -1e38 ) ( 0 1e30 0 ) t 1e38 1e38 0 1 1\n";
        }
        part += "}\n";
      }
      if (std::string(line_end) != "\n") {
        for (std::size_t at = part.find('\n'); at != std::string::npos;
             at = part.find('\n', at + 2)) {
          part.insert(at, "\r");
        }
      }
      map += part;
    }
    map += std::string("}") + line_end;
    SCOPED_TRACE(line_end == std::string("\n") ? "LF" : "CR LF");
    ASSERT_GT(map.size(), 8 * brush_run_block_size);
    for (const convert_options& options : {aligned_whole, plain_whole}) {
      pass_result by_line{};
      std::string expected = convert_with(map, line_by_line, options, &by_line);
      EXPECT_GT(by_line.whole.off, 0u);
      EXPECT_GT(by_line.whole.moved, 0u);
      for (pass_threads threads : {pass_threads{1, 2048}, pass_threads{3, 2048},
                                   pass_threads{5, brush_run_block_size + 4321},
                                   pass_threads{2, 3 * brush_run_block_size}}) {
        SCOPED_TRACE(std::to_string(threads.workers) + " workers, blocks of " +
                     std::to_string(threads.batch_size));
        pass_result blocks{};
        EXPECT_TRUE(expected == convert_with(map, threads, options, &blocks));
        EXPECT_EQ(by_line.faces.from_valve, blocks.faces.from_valve);
        EXPECT_EQ(by_line.faces.unread, blocks.faces.unread);
        EXPECT_EQ(by_line.whole.off, blocks.whole.off);
        EXPECT_EQ(by_line.whole.largest_error, blocks.whole.largest_error);
        EXPECT_EQ(lines_of(by_line.whole.off_lines, by_line.whole.off_line_count),
                  lines_of(blocks.whole.off_lines, blocks.whole.off_line_count));
        EXPECT_EQ(by_line.whole.moved, blocks.whole.moved);
        EXPECT_EQ(lines_of(by_line.whole.moved_lines, by_line.whole.moved_line_count),
                  lines_of(blocks.whole.moved_lines, blocks.whole.moved_line_count));
        EXPECT_EQ(by_line.alignment.fitted, blocks.alignment.fitted);
      }
    }
  }
}

}  // namespace
