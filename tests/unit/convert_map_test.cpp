#include "convert_map.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "map_pass.h"
#include "pass_runs.h"
#include "test_files.h"
#include "threads.h"

namespace {

namespace fs = std::filesystem;

// The whole pass on bytes in memory, with the threads convert_map_lines takes.
std::string convert_bytes(const std::string& map) {
  return convert_with(
      map, pass_threads{static_cast<std::size_t>(processor_count() - 1), default_batch_size});
}

// The same bytes through a pipe, which cannot seek: the head read to decide the layout must be
// handed to the pass again, not lost.
std::string convert_through_pipe(const std::string& map) {
  int fds[2];
  EXPECT_EQ(0, pipe(fds));
  std::thread feeder([&] {
    std::size_t done = 0;
    while (done < map.size()) {
      ssize_t n = write(fds[1], map.data() + done, map.size() - done);
      if (n <= 0) {
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    close(fds[1]);
  });
  std::FILE* input = fdopen(fds[0], "rb");
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* output = open_memstream(&data, &size);
  EXPECT_EQ(pass_completed, convert_map_stream(input, output).status);
  feeder.join();
  std::fclose(input);
  std::fclose(output);
  std::string result(data, size);
  std::free(data);
  return result;
}

// Whole files: tests/fixtures/<name>.map converts to <name>.expected.map, byte for byte.
class FixtureTest : public testing::TestWithParam<const char*> {};

TEST_P(FixtureTest, ConvertsToItsExpectedMap) {
  fs::path fixtures = FIXTURE_DIR;
  fs::path input = fixtures / (std::string(GetParam()) + ".map");
  std::string expected = read_file(fixtures / (std::string(GetParam()) + ".expected.map"));
  TempDir dir;
  fs::path output = dir.path() / "out.map";
  ASSERT_EQ(pass_completed, convert_map_file(input.c_str(), output.c_str()).status);
  EXPECT_EQ(expected, read_file(output));
  EXPECT_EQ(expected, convert_through_pipe(read_file(input)));
}

INSTANTIATE_TEST_SUITE_P(Maps, FixtureTest,
                         testing::Values("standard_map", "valve_map", "no_face_line", "empty",
                                         "near_markers", "first_face_decides",
                                         "standard_says_valve", "crlf_map", "face_lines",
                                         "last_line_copied", "worldspawn_last", "nul_bytes",
                                         "number_edges", "bare_cr", "mapversion_face_line",
                                         "mapversion_before_any_entity", "game_header_hexen2",
                                         "game_header_quake_valve"));

const std::string worldspawn = "\"classname\" \"worldspawn\"";
const std::string standard_face_line =
    "( 0 0 64 ) ( 64 0 64 ) ( 0 64 64 ) sample/floor 0 0 0 1 1 0 0 0";
const std::string valve_face_line =
    "( 0 0 64 ) ( 64 0 64 ) ( 0 64 64 ) sample/floor [ 1 0 0 0 ] [ 0 1 0 0 ] 0 1 1 0 0 0";

// The reader finds a line's end, its quotes and its brackets in one scan of sixteen bytes at a
// time: each mark counts wherever it stands in the line, before or after a block's edge, and
// never when it stands after the line feed.
TEST(NextLine, FindsQuotesAndBracketsWhereverTheyStand) {
  for (std::size_t length = 0; length < 70; ++length) {
    for (std::size_t at = 0; at <= length + 3; ++at) {
      if (at == length + 1) {
        continue;  // the line feed itself
      }
      for (char mark : {'"', '['}) {
        std::string bytes(length, 'x');
        bytes += "\r\n" + std::string(40, 'y');
        bytes[at] = mark;  // within the line, on its CR or after its line feed
        line_reader reader;
        open_memory_reader(&reader, bytes.data(), bytes.size(), line_end_lf);
        map_line line;
        ASSERT_EQ(1, next_line(&reader, &line));
        std::size_t line_length = at == length ? length + 1 : length;  // a mark on the CR
        ASSERT_EQ(line_length, line.length) << length << " " << at;
        int inside = at < line_length;
        EXPECT_EQ(inside && mark == '"', line.holds_quote) << length << " " << at;
        EXPECT_EQ(inside && mark == '[', line.holds_bracket) << length << " " << at;
      }
    }
  }
}

// A line that does not fit one line piece is copied whole, byte for byte, whatever it holds: no
// rule ever acts on it or on a part of it.
TEST(ConvertMapStream, CopiesLongLinesWhole) {
  const std::string padding_1022(1022 - standard_face_line.size(), ' ');
  const struct {
    const char* what;
    std::string line;  // without its line end
  } cases[] = {
      {"a face line", standard_face_line + std::string(2000, ' ')},
      {"a face line of 1024 bytes", standard_face_line + padding_1022 + "xx"},
      {"a worldspawn line", worldspawn + std::string(3000, ' ')},
      {"a header comment", "// Format: Quake2" + std::string(1100, '-')},
      {"a key line", "\"wad\" \"" + std::string(200000, 'w') + "\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* line_end : {"\n", "\r\n", ""}) {
      std::string map = "{\n" + c.line + line_end;
      std::string converted = convert_bytes(map);
      EXPECT_EQ(map, converted);
      EXPECT_EQ(map, convert_through_pipe(map));
    }
  }
  // 1022 bytes before the line end still fit, and so do 1023 as a last line without one; 1023
  // before a line end do not.
  std::string fits = standard_face_line + padding_1022;
  // (The blanks are the end of the trailing part, which keeps them.)
  EXPECT_EQ(valve_face_line + padding_1022 + "\n", convert_bytes(fits + "\n"));
  EXPECT_EQ(valve_face_line + padding_1022 + "\r\n", convert_bytes(fits + "\r\n"));
  EXPECT_EQ(valve_face_line + padding_1022 + "x\n", convert_bytes(fits + "x"));
  EXPECT_EQ(fits + "x\n", convert_bytes(fits + "x\n"));
  EXPECT_EQ(fits + "x\r\n", convert_bytes(fits + "x\r\n"));
}

// The layout is decided by the first face line, however far into the map it stands; a head
// larger than the read buffer is read again from a file, and held in memory from a pipe.
TEST(ConvertMapStream, DecidesTheLayoutFromAFarFirstFaceLine) {
  std::string head = "// Format: Quake2 (Valve)\n{\n" + worldspawn + "\n\"mapversion\" \"220\"\n";
  for (int i = 0; i < 20000; ++i) {
    head += "\"key" + std::to_string(i) + "\" \"value\"\n";
  }
  std::string tail = "{\n" + valve_face_line + "\n}\n}\n";
  std::string map = head + tail;
  std::string expected = "// Format: Quake2\n" + head.substr(head.find('{'));
  expected.erase(expected.find("\"mapversion\""), 19);
  expected += "{\n" + standard_face_line + "\n}\n}\n";
  EXPECT_EQ(expected, convert_bytes(map));
  EXPECT_EQ(expected, convert_through_pipe(map));
  TempDir dir;
  write_file(dir.path() / "in.map", map);
  ASSERT_EQ(
      pass_completed,
      convert_map_file((dir.path() / "in.map").c_str(), (dir.path() / "out.map").c_str()).status);
  EXPECT_EQ(expected, read_file(dir.path() / "out.map"));
}

// CR LF throughout in, CR LF throughout out; LF in, LF out; the first line end decides.
TEST(ConvertMapStream, WritesTheInputsLineEnds) {
  EXPECT_EQ("{\r\n" + worldspawn + "\r\n\"mapversion\" \"220\"\r\n" + valve_face_line + "\r\n",
            convert_bytes("{\r\n" + worldspawn + "\r\n" + standard_face_line));
  EXPECT_EQ("{\n" + worldspawn + "\r\n\"mapversion\" \"220\"\n" + valve_face_line + "\n",
            convert_bytes("{\n" + worldspawn + "\r\n" + standard_face_line + "\r\n"));
  // A long first line's line end counts too.
  std::string long_line(5000, 'x');
  EXPECT_EQ(long_line + "\r\n" + valve_face_line + "\r\n",
            convert_bytes(long_line + "\r\n" + standard_face_line + "\n"));
}

// After the first worldspawn line the rest goes to worker threads in blocks cut after a line
// feed. With blocks of a few lines, every kind of line meets a block's end: long lines that span
// blocks, CR LF, markers after the worldspawn line, lines of a piece's limits, a last line
// without a line end, a face line that grows far beyond its block.
TEST(ConvertMapLines, ConvertsInBlocksAsLineByLine) {
  for (const char* line_end : {"\n", "\r\n"}) {
    std::string map =
        std::string("// Format: Quake2") + line_end + "{" + line_end + worldspawn + line_end;
    for (int i = 0; i < 400; ++i) {
      std::string padding(static_cast<std::size_t>(i * 37 % 1100), ' ');
      switch (i % 9) {
        case 0:
          map += standard_face_line + padding;
          break;
        case 1:
          map += valve_face_line + padding;
          break;
        case 2:
          map += "\"mapversion\" \"220\"";
          break;
        case 3:
          map += "// Format: Quake2 (Valve)";
          break;
        case 4:
          map += std::string(static_cast<std::size_t>(1000 + i * 53 % 9000), 'x');
          break;
        case 5:
          map += worldspawn;
          break;
        case 6:
          map += "( 1e38 -1e38 1e38 ) ( 2e37 3e36 -1e38 ) ( 0 1e30 0 ) t 1e38 1e38 0 1 1";
          break;
        case 7:
          map += "\t( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) tex\t0 0 0 1 1";
          break;
        default:
          map += "}";
          break;
      }
      map += line_end;
    }
    for (int i = 0; i < 100; ++i) {  // a block whose conversion outgrows its output room
      map += "( 1e38 -1e38 1e38 ) ( 2e37 3e36 -1e38 ) ( 0 1e30 0 ) t 1e38 1e38 0 1 1";
      map += line_end;
    }
    map += standard_face_line;  // the last line, without a line end
    for (const char* head :
         {"", "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) tex [ 1 0 0 0 ] [ 0 1 0 0 ] 0 1 1\n"}) {
      SCOPED_TRACE(std::string(line_end == std::string("\n") ? "LF" : "CR LF") +
                   (*head != '\0' ? ", Valve 220" : ", standard"));
      std::string input = head + map;
      std::string expected = convert_with(input, pass_threads{0, default_batch_size});
      for (pass_threads threads :
           {pass_threads{1, 2048}, pass_threads{3, 2048}, pass_threads{5, 2048},
            pass_threads{9, 2048}, pass_threads{2, 5000}, pass_threads{3, default_batch_size}}) {
        EXPECT_EQ(expected, convert_with(input, threads))
            << threads.workers << " workers, blocks of " << threads.batch_size;
      }
    }
  }
}

// With the option, the faces that cannot keep their alignment are counted and the first few
// named by their line numbers, the same in blocks on worker threads as line by line, where long
// lines, CR LF and blocks whose output outgrows its room come between them.
TEST(ConvertMapLines, ReportsFacesThatCannotKeepTheirAlignment) {
  const std::string collinear = "( 0 0 0 ) ( 64 64 0 ) ( 128 128 0 ) t 0 0 0 1 1";
  const std::string sheared =
      "( 96 0 0 ) ( 0 0 0 ) ( 0 96 0 ) t [ 1 0 0 5 ] [ 0.6 -0.8 0 -7 ] 0 1 1";
  for (const char* line_end : {"\n", "\r\n"}) {
    std::string map = std::string("{") + line_end + worldspawn + line_end;
    unsigned long long line = 2;
    std::vector<unsigned long long> expected_lines;
    unsigned long long fitted = 0;
    unsigned long long invalid = 0;
    for (int i = 0; i < 600; ++i) {
      ++line;
      if (i % 97 == 5) {
        map += collinear;
        ++invalid;
        expected_lines.push_back(line);
      } else if (i % 89 == 7) {
        map += sheared;
        ++fitted;
        expected_lines.push_back(line);
      } else if (i % 13 == 0) {
        map += std::string(static_cast<std::size_t>(1000 + i * 53 % 6000), 'x');
      } else if (i % 11 == 0) {
        map += "( 1e38 -1e38 1e38 ) ( 2e37 3e36 -1e38 ) ( 0 1e30 0 ) t 1e38 1e38 0 1 1";
      } else {
        map += standard_face_line;
      }
      map += line_end;
    }
    SCOPED_TRACE(line_end == std::string("\n") ? "LF" : "CR LF");
    pass_result line_by_line{};
    std::string expected = convert_with(map, pass_threads{0, default_batch_size},
                                        convert_options{.keep_alignment = 1}, &line_by_line);
    const alignment_report& by_line = line_by_line.alignment;
    EXPECT_EQ(fitted, by_line.fitted);
    EXPECT_EQ(invalid, by_line.invalid);
    ASSERT_EQ(reported_line_count, by_line.line_count);
    EXPECT_TRUE(
        std::equal(by_line.lines, by_line.lines + reported_line_count, expected_lines.begin()));
    for (pass_threads threads :
         {pass_threads{1, 2048}, pass_threads{3, 2048}, pass_threads{5, 2048},
          pass_threads{9, 2048}, pass_threads{2, 5000}, pass_threads{3, default_batch_size}}) {
      pass_result blocks{};
      EXPECT_EQ(expected,
                convert_with(map, threads, convert_options{.keep_alignment = 1}, &blocks));
      const alignment_report& in_blocks = blocks.alignment;
      EXPECT_EQ(by_line.fitted, in_blocks.fitted);
      EXPECT_EQ(by_line.invalid, in_blocks.invalid);
      ASSERT_EQ(by_line.line_count, in_blocks.line_count);
      EXPECT_TRUE(std::equal(by_line.lines, by_line.lines + by_line.line_count, in_blocks.lines))
          << threads.workers << " workers, blocks of " << threads.batch_size;
    }
    // Without the option nothing is reported, and the faces convert as they always have.
    pass_result none{};
    std::string plain = convert_with(map, pass_threads{3, 2048}, convert_options{}, &none);
    EXPECT_EQ(0u, none.alignment.fitted + none.alignment.invalid + none.alignment.line_count);
    EXPECT_EQ(convert_with(map, pass_threads{0, default_batch_size}), plain);
    EXPECT_NE(expected, plain);
  }
}

// Every face line that fits a piece is counted once: by the layout it was converted from, or as
// unread when it does not read in its layout and comes back unchanged. Lines too long for a
// piece and lines that are not face lines are not counted. The counts are the same with and
// without keep_alignment, in blocks as line by line, and from convert_map_file.
TEST(ConvertMapLines, CountsTheFacesByWhatBecameOfThem) {
  enum face_kind { not_counted, from_standard, from_valve, unread };
  const struct {
    std::string line;
    face_kind kind;
  } cases[] = {
      {standard_face_line, from_standard},
      {valve_face_line, from_valve},
      {"\t( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) tex\t0 0 0 1 1", from_standard},
      {"( 0 0 0 ) ( 0 0 0 ) ( 0 0 0 ) t 0 0 0 1 1", from_standard},        // zero axes
      {"( 0 0 0 ) ( 64 64 0 ) ( 128 128 0 ) t 0 0 0 1 1", from_standard},  // no valid projection
      {"( 96 0 0 ) ( 0 0 0 ) ( 0 96 0 ) t [ 1 0 0 5 ] [ 0.6 -0.8 0 -7 ] 0 1 1", from_valve},
      // The output keeps the name's "[", but not those of the axes.
      {"( 0 0 64 ) ( 64 0 64 ) ( 0 64 64 ) te[x [ 1 0 0 0 ] [ 0 1 0 0 ] 0 1 1", from_valve},
      {"( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) tex 0 0 0 1", unread},                    // a scale short
      {"( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) tex [ 1 0 0 0 ] 0 1 0 0 0 1 1", unread},  // one axis
      {"( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) tex [ 1 0 0 0 ] [ 0 1 0 0 ] 0 1", unread},
      {"(", unread},
      {"( 1 2 3 ) ( [ )", unread},
      {standard_face_line + std::string(2000, ' '), not_counted},  // longer than a piece
      {"}", not_counted},
      {"// ( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) tex 0 0 0 1 1", not_counted},
  };
  const std::string head = "{\n" + worldspawn + "\n";
  unsigned long long totals[4] = {};
  std::string map = head;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 80));
    for (int keep_alignment : {0, 1}) {
      pass_result result{};
      convert_with(head + c.line + "\n", pass_threads{0, default_batch_size},
                   convert_options{.keep_alignment = keep_alignment}, &result);
      auto count_of = [&](face_kind kind) { return c.kind == kind ? 1ull : 0ull; };
      EXPECT_EQ(count_of(from_standard), result.faces.from_standard);
      EXPECT_EQ(count_of(from_valve), result.faces.from_valve);
      EXPECT_EQ(count_of(unread), result.faces.unread);
    }
  }
  for (int i = 0; i < 300; ++i) {
    const auto& c = cases[static_cast<std::size_t>(i * 7) % std::size(cases)];
    map += c.line + "\n";
    ++totals[c.kind];
  }
  TempDir dir;
  write_file(dir.path() / "in.map", map);
  for (int keep_alignment : {0, 1}) {
    for (pass_threads threads : {pass_threads{0, default_batch_size}, pass_threads{3, 2048}}) {
      SCOPED_TRACE(std::to_string(keep_alignment) + ", " + std::to_string(threads.workers));
      pass_result result{};
      convert_with(map, threads, convert_options{.keep_alignment = keep_alignment}, &result);
      EXPECT_EQ(totals[from_standard], result.faces.from_standard);
      EXPECT_EQ(totals[from_valve], result.faces.from_valve);
      EXPECT_EQ(totals[unread], result.faces.unread);
    }
    testing::internal::CaptureStderr();
    pass_result file =
        convert_map_file((dir.path() / "in.map").c_str(), (dir.path() / "out.map").c_str(),
                         convert_options{.keep_alignment = keep_alignment});
    testing::internal::GetCapturedStderr();  // the faces that did not keep their alignment
    EXPECT_EQ(pass_completed, file.status);
    EXPECT_EQ(totals[from_standard], file.faces.from_standard);
    EXPECT_EQ(totals[from_valve], file.faces.from_valve);
    EXPECT_EQ(totals[unread], file.faces.unread);
    EXPECT_EQ(keep_alignment != 0, file.alignment.line_count != 0);
  }
}

// A source that fails once, at a given byte, with EIO, and would go on after that.
struct failing_source {
  std::string bytes;
  std::size_t offset;
  std::size_t fail_at;
};

ssize_t read_failing(void* cookie, char* buffer, std::size_t size) {
  auto* source = static_cast<failing_source*>(cookie);
  if (source->offset == source->fail_at) {
    source->fail_at = std::string::npos;
    errno = EIO;
    return -1;
  }
  std::size_t stop = std::min(source->bytes.size(), source->fail_at);
  std::size_t count = std::min(size, stop - source->offset);
  std::memcpy(buffer, source->bytes.data() + source->offset, count);
  source->offset += count;
  return static_cast<ssize_t>(count);
}

// A read failure after the first worldspawn line is reported as such in blocks too, with the
// read's reason, and the output up to it, and its count of faces, are the same as line by line:
// nothing after the failure is read.
TEST(ConvertMapLines, ReportsAReadFailureInBlocks) {
  std::string map = "{\n" + worldspawn + "\n";
  while (map.size() < 400000) {
    map += standard_face_line + "\n}\n{\n";
  }
  std::string outputs[2];
  face_counts faces[2];
  for (int blocks = 0; blocks < 2; ++blocks) {
    failing_source source{map, 0, 300000};
    cookie_io_functions_t functions{read_failing, nullptr, nullptr, nullptr};
    std::FILE* input = fopencookie(&source, "rb", functions);
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* output = open_memstream(&data, &size);
    map_input head;
    ASSERT_EQ(pass_completed, begin_map_input(&head, input).status);
    pass_threads threads = blocks ? pass_threads{2, 4096} : pass_threads{0, default_batch_size};
    pass_result result = convert_map_lines_with(&head, output, threads);
    EXPECT_EQ(pass_read_failed, result.status);
    EXPECT_EQ(EIO, result.reason);
    faces[blocks] = result.faces;
    end_map_input(&head);
    std::fclose(input);
    std::fclose(output);
    outputs[blocks] = std::string(data, size);
    std::free(data);
  }
  EXPECT_EQ(outputs[0], outputs[1]);
  EXPECT_LT(outputs[0].size(), map.size());
  // Both count the same faces, the line that the failure cuts short included.
  EXPECT_EQ(faces[0].from_standard, faces[1].from_standard);
  EXPECT_EQ(faces[0].unread, faces[1].unread);
  EXPECT_GT(faces[0].from_standard, 0u);
}

// The result says which layout's markers the output got, as the page shows it: the target, or
// the other of the first face line's, Valve 220 for a map without faces; none when the input does
// not open.
TEST(ConvertMapFile, SaysWhichLayoutItWrote) {
  struct layout_case {
    std::string map;
    target_layout target;
    target_layout written;
  };
  const layout_case cases[] = {
      {standard_face_line + "\n", target_automatic, target_valve220},
      {valve_face_line + "\n", target_automatic, target_standard},
      {valve_face_line + "\n" + standard_face_line + "\n", target_automatic, target_standard},
      {"{\n" + worldspawn + "\n}\n", target_automatic, target_valve220},
      {"", target_automatic, target_valve220},
      {standard_face_line + "\n", target_standard, target_standard},
      {valve_face_line + "\n", target_valve220, target_valve220},
  };
  TempDir dir;
  for (const layout_case& c : cases) {
    write_file(dir.path() / "in.map", c.map);
    pass_result result = convert_map_file((dir.path() / "in.map").c_str(),
                                          (dir.path() / "out.map").c_str(), {.target = c.target});
    EXPECT_EQ(pass_completed, result.status) << c.map;
    EXPECT_EQ(c.written, result.layout_written) << c.map;
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ(target_automatic,
            convert_map_file((dir.path() / "missing.map").c_str(), (dir.path() / "out.map").c_str())
                .layout_written);
  (void)testing::internal::GetCapturedStderr();
}

TEST(ConvertMapFile, LeavesTheOutputAloneWhenTheInputFails) {
  TempDir dir;
  fs::path output = dir.path() / "out.map";
  write_file(output, "precious");
  testing::internal::CaptureStderr();
  EXPECT_EQ(pass_input_not_opened,
            convert_map_file((dir.path() / "missing.map").c_str(), output.c_str()).status);
  EXPECT_EQ("Error opening files!\nmap220: cannot open '" + (dir.path() / "missing.map").string() +
                "' for reading: No such file or directory\n",
            testing::internal::GetCapturedStderr());
  EXPECT_EQ("precious", read_file(output));

  testing::internal::CaptureStderr();
  EXPECT_EQ(pass_read_failed,  // a directory opens
            convert_map_file(dir.path().c_str(), output.c_str()).status);
  EXPECT_EQ("Error reading the input map!\nmap220: cannot read '" + dir.path().string() +
                "': Is a directory\n",
            testing::internal::GetCapturedStderr());
  EXPECT_EQ("precious", read_file(output));

  fs::path input = dir.path() / "in.map";
  write_file(input, "{\n}\n");
  fs::create_hard_link(input, dir.path() / "link.map");
  fs::create_symlink(input, dir.path() / "symlink.map");
  for (const fs::path& same :
       {input, dir.path() / "." / "in.map", dir.path() / "link.map", dir.path() / "symlink.map"}) {
    SCOPED_TRACE(same.string());
    testing::internal::CaptureStderr();
    EXPECT_EQ(pass_same_file, convert_map_file(input.c_str(), same.c_str()).status);
    EXPECT_EQ("Error: the input and the output are the same file!\nmap220: '" + input.string() +
                  "' and '" + same.string() + "' name one file\n",
              testing::internal::GetCapturedStderr());
    EXPECT_EQ("{\n}\n", read_file(input));
  }
}

TEST(ConvertMapFile, ReportsAWriteFailure) {
  TempDir dir;
  fs::path input = dir.path() / "in.map";
  write_file(input, "{\n" + worldspawn + "\n}\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(pass_write_failed, convert_map_file(input.c_str(), "/dev/full").status);
  EXPECT_EQ(
      "Error writing the output map!\nmap220: cannot write '/dev/full': No space left on device\n",
      testing::internal::GetCapturedStderr());
  testing::internal::CaptureStderr();
  fs::path missing_folder = dir.path() / "no" / "such" / "dir";
  EXPECT_EQ(pass_output_not_opened, convert_map_file(input.c_str(), missing_folder.c_str()).status);
  EXPECT_EQ("Error opening files!\nmap220: cannot open '" + missing_folder.string() +
                "' for writing: No such file or directory\n",
            testing::internal::GetCapturedStderr());
}

}  // namespace
