// Every line a note counts, collected when the options ask for it: the lists themselves, and the
// pass's lists on real maps, line by line and in worker blocks of any size, against its counts
// and the first lines its notes name.
#include "counted_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "map_pass.h"
#include "pass_runs.h"
#include "test_files.h"

namespace {

std::vector<unsigned long long> lines_of(const line_list& list) {
  return std::vector<unsigned long long>(list.lines, list.lines + list.count);
}

// A list grows past its first block and keeps every line in order; another's lines are added
// after them, moved on by the offset; a cleared list keeps its memory and holds none.
TEST(CountedLines, GrowAndAppendInOrder) {
  counted_lines total{};
  counted_lines part{};
  std::vector<unsigned long long> expected;
  for (unsigned long long line = 1; line <= 5000; line += 2) {
    add_counted_line(&total.notes[counted_fitted], line);
    expected.push_back(line);
  }
  for (unsigned long long line = 3; line <= 3000; line += 3) {
    add_counted_line(&part.notes[counted_fitted], line);
    expected.push_back(10000 + line);
  }
  add_counted_line(&part.notes[counted_whole_moved], 7);
  append_counted_lines(&total, part, 10000);
  EXPECT_EQ(expected, lines_of(total.notes[counted_fitted]));
  EXPECT_EQ(std::vector<unsigned long long>{10007}, lines_of(total.notes[counted_whole_moved]));
  EXPECT_EQ(0u, total.notes[counted_moved].count);
  EXPECT_FALSE(counted_lines_incomplete(total));
  std::size_t capacity = total.notes[counted_fitted].capacity;
  clear_counted_lines(&total);
  EXPECT_EQ(0u, total.notes[counted_fitted].count);
  EXPECT_EQ(capacity, total.notes[counted_fitted].capacity);
  free_counted_lines(&total);
  free_counted_lines(&part);
  EXPECT_EQ(nullptr, total.notes[counted_fitted].lines);
}

// The first lines a report names, which must be the first of the list.
void expect_first_lines(const line_list& list, const unsigned long long* first, std::size_t count,
                        unsigned long long counted) {
  EXPECT_EQ(counted, list.count);
  ASSERT_EQ(std::min<std::size_t>(list.count, reported_line_count), count);
  EXPECT_TRUE(std::equal(first, first + count, list.lines));
  EXPECT_TRUE(std::is_sorted(list.lines, list.lines + list.count));
  EXPECT_EQ(list.lines + list.count, std::adjacent_find(list.lines, list.lines + list.count));
}

// The lines of the fitted and the invalid faces, merged, rising, begin with the alignment
// report's first lines.
void expect_alignment_lines(const counted_lines& lines, const alignment_report& report) {
  std::vector<unsigned long long> merged = lines_of(lines.notes[counted_fitted]);
  std::vector<unsigned long long> invalid = lines_of(lines.notes[counted_invalid]);
  merged.insert(merged.end(), invalid.begin(), invalid.end());
  std::sort(merged.begin(), merged.end());
  ASSERT_EQ(std::min<std::size_t>(merged.size(), reported_line_count), report.line_count);
  EXPECT_TRUE(std::equal(report.lines, report.lines + report.line_count, merged.begin()));
}

TEST(CountedLines, TheSameInWorkerBlocksAsLineByLine) {
  const char* maps[] = {"islesofdread1.map", "q2_lightmap_custom_scale.map", "mixedFormats.map",
                        "64u_rabbit.map"};
  const convert_options option_sets[] = {
      {0, target_automatic},
      {1, target_automatic},
      {0, target_standard, 1},
      {1, target_standard, 1},
  };
  for (const char* name : maps) {
    std::string map = read_file(std::filesystem::path(REAL_MAP_DIR) / name);
    ASSERT_FALSE(map.empty()) << name;
    for (const convert_options& set : option_sets) {
      SCOPED_TRACE(std::string(name) + (set.keep_alignment ? " keeping the alignment" : "") +
                   (set.whole_numbers ? " in whole numbers" : ""));
      counted_lines by_line{};
      convert_options options = set;
      options.counted = &by_line;
      pass_result result{};
      std::string expected =
          convert_with(map, pass_threads{0, default_batch_size}, options, &result);
      // Collecting the lines changes nothing in the output.
      EXPECT_EQ(convert_with(map, pass_threads{0, default_batch_size}, set), expected);
      expect_first_lines(by_line.notes[counted_moved], result.faces.moved_lines,
                         result.faces.moved_line_count, result.faces.texture_moved);
      EXPECT_EQ(result.alignment.fitted, by_line.notes[counted_fitted].count);
      EXPECT_EQ(result.alignment.invalid, by_line.notes[counted_invalid].count);
      expect_alignment_lines(by_line, result.alignment);
      expect_first_lines(by_line.notes[counted_whole_off], result.whole.off_lines,
                         result.whole.off_line_count, result.whole.off);
      expect_first_lines(by_line.notes[counted_whole_moved], result.whole.moved_lines,
                         result.whole.moved_line_count, result.whole.moved);
      for (pass_threads threads :
           {pass_threads{1, 2048}, pass_threads{3, 2048}, pass_threads{2, 5000},
            pass_threads{9, 3000}, pass_threads{3, default_batch_size}}) {
        SCOPED_TRACE(std::to_string(threads.workers) + " workers, blocks of " +
                     std::to_string(threads.batch_size));
        counted_lines in_blocks{};
        options.counted = &in_blocks;
        EXPECT_EQ(expected, convert_with(map, threads, options));
        for (std::size_t note = 0; note < counted_note_count; ++note) {
          EXPECT_EQ(lines_of(by_line.notes[note]), lines_of(in_blocks.notes[note])) << note;
        }
        free_counted_lines(&in_blocks);
      }
      free_counted_lines(&by_line);
    }
  }
}

}  // namespace
