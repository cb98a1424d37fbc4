// The worker threads through the real binary (tool_runs.h): the tool takes one worker for each
// processor it may run on but its own thread, so the processors it is given choose the way the
// map goes: line by line on one, the pass's thread and one worker on two, every worker the
// build allows on all of them. Each way must write the same bytes.
#include <gtest/gtest.h>
#include <sched.h>

#include <string>
#include <vector>

#include "map_pass.h"
#include "test_files.h"
#include "tool_runs.h"

namespace {

const std::string worldspawn = "\"classname\" \"worldspawn\"";
const std::string standard_face = "( 0 0 0 ) ( 64 0 0 ) ( 0 64 0 ) e1u1/floor1_3 0 0 0 1 1 0 0 0";
const std::string slanted_face =
    "( -1344 704 832 ) ( -1088 1088 896 ) ( -1344 704 896 ) e2u2/door7_7 3 -7 12.34 0.5 -1";
const std::string valve_face =
    "( 0 0 0 ) ( 64 0 0 ) ( 0 64 0 ) k_pv/metal6_8 [ 0 -0.707107 -0.707107 -17 ] "
    "[ 0 -0.707107 0.707107 0 ] 45 -1 -1 8 0 0";
const std::string slanted_valve_face =
    "( 448 384 -320 ) ( 448 192 -320 ) ( 0 384 -576 ) e2u2/brick2_7 [ 0 -1 0 -134 ] "
    "[ -0.868243 0 -0.496139 205 ] 0 0.333333 0.333333 134217728 0 0";

// Brushes of faces after a worldspawn, until the map holds at least size bytes, each face in the
// layout of face; every tenth brush holds a line longer than a block of the pool when long_lines
// is set.
std::string map_of(std::size_t size, const std::string& face, const std::string& line_end,
                   int long_lines) {
  const std::string& other_face = face == valve_face ? slanted_valve_face : slanted_face;
  std::string map = "// Format: Quake2" + line_end + "{" + line_end + worldspawn + line_end;
  for (int brush = 0; map.size() < size; ++brush) {
    map += "{" + line_end;
    for (int i = 0; i < 6; ++i) {
      map += (i % 2 == 0 ? face : other_face) + line_end;
    }
    if (long_lines && brush % 10 == 9) {
      map += "// " + std::string(default_batch_size + 4464 + static_cast<std::size_t>(brush), 'x') +
             line_end;
    }
    map += "}" + line_end;
  }
  return map + "}";  // the last line without a line end
}

// Runs the tool on input into output while the test's process, and so the tool, may run only on
// the first count processors of those it has; all of them when count is 0. Returns 0 when it
// has fewer than count.
int convert_on_processors(std::size_t count, const fs::path& input, const fs::path& output,
                          run_result* run, const run_setup& setup = {}) {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
    ADD_FAILURE() << "no processor set";
    return 0;
  }
  cpu_set_t narrowed;
  CPU_ZERO(&narrowed);
  std::size_t taken = 0;
  for (std::size_t cpu = 0; cpu < CPU_SETSIZE && (count == 0 || taken < count); ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &narrowed);
      ++taken;
    }
  }
  if (taken < count) {
    return 0;
  }
  EXPECT_EQ(0, sched_setaffinity(0, sizeof narrowed, &narrowed));
  *run = run_tool({input.string(), output.string()}, setup);
  EXPECT_EQ(0, sched_setaffinity(0, sizeof allowed, &allowed));
  return 1;
}

// Maps of every size the pool meets: none after the worldspawn line, less than one block, fewer
// blocks than workers, many blocks with lines longer than a block among them, in both layouts
// and both line ends. On one processor the tool converts line by line; with more it must write
// the same bytes.
TEST(WorkerPool, WritesTheSameBytesOnAnyNumberOfProcessors) {
  const struct {
    const char* name;
    std::size_t size;
    int long_lines;
  } maps[] = {
      {"only a worldspawn", 0, 0},
      {"less than one block", 2000, 0},
      {"three blocks", 2 * default_batch_size + 20000, 0},
      {"many blocks and long lines", 12 * default_batch_size, 1},
  };
  TempDir dir;
  fs::path input = dir.path() / "in.map";
  for (const auto& m : maps) {
    for (const std::string& face : {standard_face, valve_face}) {
      for (const std::string line_end : {"\n", "\r\n"}) {
        SCOPED_TRACE(std::string(m.name) + (face == valve_face ? ", Valve 220" : ", standard") +
                     (line_end == "\n" ? ", LF" : ", CR LF"));
        std::string map = m.size == 0 ? "{" + line_end + worldspawn + line_end + "}"
                                      : map_of(m.size, face, line_end, m.long_lines);
        write_file(input, map);
        run_result run;
        ASSERT_TRUE(convert_on_processors(1, input, dir.path() / "one.map", &run));
        ASSERT_EQ(0, run.status) << run.err;
        std::string line_by_line = read_file(dir.path() / "one.map");
        // The conversion happened: a standard map's faces gain axes, a Valve 220 map's lose them.
        EXPECT_EQ(face != valve_face && m.size != 0, line_by_line.find(" [ ") != std::string::npos);
        for (std::size_t count : {std::size_t{2}, std::size_t{0}}) {
          SCOPED_TRACE(count == 0 ? "every processor" : "two processors");
          fs::path output = dir.path() / "out.map";
          if (!convert_on_processors(count, input, output, &run)) {
            continue;  // a machine with one processor
          }
          EXPECT_EQ(0, run.status) << run.err;
          EXPECT_EQ(completion(output), run.out);
          EXPECT_TRUE(read_file(output) == line_by_line);  // not printed: megabytes
        }
      }
    }
  }
}

// A regular file's blocks are read by their converters, from the reader's place after the head
// on, and the rest through the stream, in blocks and line by line; one processor's pass reads
// where the system maps the file. Their edges: a head longer than the reader's buffer before
// the world entity, a rest after the last block of exactly a block or one byte more, lines
// longer than the bytes the pass reads of a block to cut it or than a block, the last with or
// without a line end, a map longer than a few of the line reader's windows, and the file given
// as stdin (read at offsets too) or through a pipe (read). Each way must write what the tool
// writes on the file line by line.
TEST(WorkerPool, WritesAFileReadAtOffsetsAsItWritesItReadLineByLine) {
  const std::string head = "// Format: Quake2\n{\n" + worldspawn + "\n";
  const std::string brush = "{\n" + standard_face + "\n" + slanted_face + "\n}\n";
  std::string brushes;
  while (brushes.size() < 3 * default_batch_size) {
    brushes += brush;
  }
  const std::string long_line = "// " + std::string(default_batch_size + 5000, 'x');
  std::string with_wide_lines = head;  // a block's last 4 KiB often inside a line
  while (with_wide_lines.size() < 3 * default_batch_size) {
    with_wide_lines += "// " + std::string(9000, 'w') + "\n" + brush;
  }
  // After the head, brushes up to a line feed, then a line that the first block's end cuts, then
  // brushes, rest_size bytes from that line on: the first cut falls after the first brushes, and
  // the blocks mapped end there when the rest is no more than a block.
  const std::string first = brushes.substr(0, brushes.rfind('\n', 100000) + 1);
  auto with_rest = [&](std::size_t rest_size) {
    std::string rest = "// " + std::string(default_batch_size - first.size() + 1000, 'y') + "\n";
    return head + first + rest + brushes.substr(0, rest_size - rest.size());
  };
  const struct {
    const char* name;
    std::string map;
  } maps[] = {
      {"a head longer than the reader's buffer",
       "// Format: Quake2\n" + std::string(300000, '/') + "\n{\n" + worldspawn + "\n" + brushes},
      {"a rest of exactly a block", with_rest(default_batch_size)},
      {"a rest of a block and a byte", with_rest(default_batch_size + 1)},
      {"two blocks and a half, the last line cut",
       (head + brushes).substr(0, head.size() + 5 * default_batch_size / 2)},
      {"a long last line without a line end", head + brushes + long_line},
      {"a long last line", head + brushes + long_line + "\n"},
      {"a long line, then faces", head + brushes + long_line + "\n" + brushes},
      {"lines of 9 KB between the brushes", with_wide_lines},
      {"long lines only", head + long_line + "\n" + long_line + "\n" + long_line},
      {"several megabytes, a line across each window of the reader's",
       head + brushes + brushes + brushes + brushes + brushes + brushes + brushes},
  };
  TempDir dir;
  fs::path input = dir.path() / "in.map";
  for (const auto& m : maps) {
    SCOPED_TRACE(m.name);
    write_file(input, m.map);
    run_result run;
    ASSERT_TRUE(convert_on_processors(1, input, dir.path() / "one.map", &run));
    ASSERT_EQ(0, run.status) << run.err;
    std::string line_by_line = read_file(dir.path() / "one.map");
    EXPECT_NE(line_by_line, m.map);  // converted
    for (int way = 0; way < 4; ++way) {
      SCOPED_TRACE(way == 0   ? "the file"
                   : way == 1 ? "stdin on the file"
                   : way == 2 ? "stdin through a pipe"
                              : "stdin through a pipe, on one processor");
      run_setup setup;
      setup.input_file = way == 1 ? input : fs::path();
      setup.piped_input = way >= 2 ? &m.map : nullptr;
      fs::path output = dir.path() / "out.map";
      ASSERT_TRUE(convert_on_processors(way == 3 ? 1 : 0, way == 0 ? input : fs::path("-"), output,
                                        &run, setup));
      EXPECT_EQ(0, run.status) << run.err;
      EXPECT_TRUE(read_file(output) == line_by_line);  // not printed: megabytes
    }
  }
}

}  // namespace
