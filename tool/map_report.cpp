// The report of every face line the notes count.
#include "map_report.h"

#include <cerrno>
#include <charconv>
#include <cstring>

#include "console.h"
#include "file_system.h"
#include "notes.h"

namespace {

// The line numbers go out through a buffer of this many bytes, a few hundred at a time.
constexpr std::size_t number_buffer_size = 4096;
constexpr std::size_t number_room = 24;  // ", " and the 20 digits of the largest line number

// Bytes 0 to used - 1 of text are waiting to be written. Results of the writes are ignored here
// because add_map_to_report asks the stream for its error state once the map is done.
struct number_line {
  std::FILE* file;
  char text[number_buffer_size];
  std::size_t used;
};

// Flushes before the number when fewer than number_room bytes are left, so to_chars always has
// space. A number is started at 4072 used bytes at the latest and ends at 4092 at most, which
// leaves the caller room for a separator or the line feed without a check of its own.
void add_number(number_line* line, unsigned long long number) {
  if (line->used + number_room > sizeof line->text) {
    (void)std::fwrite(line->text, 1, line->used, line->file);
    line->used = 0;
  }
  char* end = std::to_chars(line->text + line->used, line->text + sizeof line->text, number).ptr;
  line->used = static_cast<std::size_t>(end - line->text);
}

// Writes the lines of the notes that counts names, merged into one rising list: at most two
// lists, the alignment note's reasons, are merged; each is rising already.
void write_line_numbers(std::FILE* file, const counted_lines& lines, unsigned counts) {
  const line_list* lists[counted_note_count];
  std::size_t next[counted_note_count] = {};
  std::size_t list_count = 0;
  // A note's value is both its bit in counts and its index in lines.notes. Only the first
  // list_count entries of lists are set.
  for (std::size_t note = 0; note < counted_note_count; ++note) {
    if ((counts & (1u << note)) != 0) {
      lists[list_count++] = &lines.notes[note];
    }
  }
  number_line line;
  line.file = file;
  line.used = 0;
  int first = 1;
  for (;;) {
    // list_count stands for "no list chosen yet"; if it is still there after the scan, every list
    // is used up. With lists 4, 9 and 6 the rounds pick 4, 6, 9.
    std::size_t lowest = list_count;
    for (std::size_t i = 0; i < list_count; ++i) {
      if (next[i] < lists[i]->count &&
          (lowest == list_count || lists[i]->lines[next[i]] < lists[lowest]->lines[next[lowest]])) {
        lowest = i;
      }
    }
    if (lowest == list_count) {
      break;
    }
    if (!first) {
      line.text[line.used++] = ',';
      line.text[line.used++] = ' ';
    }
    first = 0;
    add_number(&line, lists[lowest]->lines[next[lowest]++]);
  }
  line.text[line.used++] = '\n';
  (void)std::fwrite(line.text, 1, line.used, file);
}

}  // namespace

int open_map_report(map_report* report, const char* path, failure_reason* reason) {
  *report = map_report{};
  // The reset comes first, so a failed open leaves open at 0 and close_map_report has nothing to
  // do.
  report->open = open_output_file(&report->output, path, reason);
  return report->open;
}

void add_map_to_report(map_report* report, const char* map_path, const pass_result& result,
                       const convert_options& options, const counted_lines& lines,
                       notes_reader reader) {
  if (counted_lines_incomplete(lines)) {
    // The flag stays set for the rest of the report: one map with incomplete lists keeps the whole
    // report from being written.
    report->out_of_memory = 1;
  }
  std::FILE* file = report->output.file;
  (void)std::fputs("== ", file);
  (void)std::fputs(map_path, file);
  (void)std::fputc('\n', file);
  char notes[notes_text_size];
  unsigned line_counts[max_note_lines];
  std::size_t line_count = 0;
  (void)write_counting_notes(result, options, notes, sizeof notes, line_counts, &line_count,
                             reader);
  // Line i of the text belongs to line_counts[i], so both advance together, including past lines
  // that count no faces.
  const char* note = notes;
  for (std::size_t i = 0; i < line_count; ++i) {
    const char* end = std::strchr(note, '\n');
    if (end == nullptr) {
      break;
    }
    if (line_counts[i] != 0) {
      (void)std::fwrite(note, 1, static_cast<std::size_t>(end - note) + 1, file);
      // The alignment note's heading names two lists, which are merged here; each reason line
      // below it then gets its own list.
      write_line_numbers(file, lines, line_counts[i]);
    }
    note = end + 1;
  }
  // The stream's error state persists over later maps, so only the first failure stores its errno.
  if (!report->write_failed && std::ferror(file) != 0) {
    report->write_failed = 1;
    report->write_error = errno;
  }
}

pass_status close_map_report(map_report* report, int written, failure_reason* reason) {
  // Makes closing harmless after a failed open or an earlier close.
  if (!report->open) {
    return pass_completed;
  }
  report->open = 0;
  int whole = written && !report->out_of_memory && !report->write_failed;
  output_outcome outcome = close_output_file(&report->output, whole, reason);
  // A write failure is returned ahead of missing memory, and neither when the caller gave the
  // report up with written 0.
  if (written && report->write_failed) {
    *reason = report->write_error;
    return pass_write_failed;
  }
  if (written && report->out_of_memory) {
    return pass_out_of_memory;
  }
  // Past the two checks above, whole is 0 only when written is 0: a report given up on purpose
  // counts as completed.
  if (!whole || outcome == output_complete) {
    return pass_completed;
  }
  return outcome == output_not_replaced ? pass_output_not_replaced : pass_write_failed;
}

void report_report_failure(pass_status status, failure_reason reason, const char* path) {
  // Handled first because this status comes without a reason to describe.
  if (status == pass_out_of_memory) {
    write_console_text(stderr, "map220: out of memory for the report's line numbers\n");
    return;
  }
  constexpr std::size_t reason_size = 512;
  char text[reason_size];
  describe_failure(reason, text, sizeof text);
  const char* what = status == pass_output_not_opened     ? "map220: cannot open the report '"
                     : status == pass_output_not_replaced ? "map220: cannot replace the report '"
                                                          : "map220: cannot write the report '";
  write_console_text(stderr, what);
  write_console_text(stderr, path);
  write_console_text(stderr, status == pass_output_not_opened ? "' for writing: " : "': ");
  write_console_text(stderr, text);
  write_console_text(stderr, "\n");
}

report_target find_report_target(const char* path) {
  return report_target{path, open_map_file(path, "rb")};
}

int report_replaces(const report_target& target, const char* map_path) {
  if (names_standard_stream(map_path)) {
    return 0;
  }
  // The spelling is compared first, as it also matches when no file exists at the path yet.
  return std::strcmp(target.path, map_path) == 0 ||
         (target.existing != nullptr && is_same_file(target.existing, map_path));
}

void end_report_target(report_target* target) {
  if (target->existing != nullptr) {
    (void)std::fclose(target->existing);  // only looked at
    target->existing = nullptr;
  }
}

void report_replacing_map(const char* report_path, const char* map_path) {
  write_console_text(stderr, "map220: the report '");
  write_console_text(stderr, report_path);
  write_console_text(stderr, "' would take the place of the map '");
  write_console_text(stderr, map_path);
  write_console_text(stderr, "': nothing converted\n");
}

int refuse_report_to_stream(const char* path) {
  if (!names_standard_stream(path)) {
    return 0;
  }
  write_console_text(stderr,
                     "map220: --report needs a file: the report does not go to standard output\n");
  return 1;
}
