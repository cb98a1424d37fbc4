// A map file converted: its files opened, the pass run, the files closed, the outcome reported.
#include "convert_map.h"

#include <cerrno>
#include <cstdio>

#include "console.h"
#include "file_system.h"
#include "map_pass.h"
#include "output_file.h"

namespace {

// The files of a conversion; each is closed by close_map_files once it is open.
struct map_files {
  std::FILE* input;
  int input_begun;  // map holds the input's reader
  map_input map;
  output_file output;
  int output_open;
};

pass_result failed_step(pass_status status, failure_reason reason) {
  return pass_result{status, reason, {}, {}};
}

// Opens the input, reads its head and opens the output, stopping at the first failure. Neither
// file is opened for writing when the output path names the input.
pass_result open_map_files(map_files* files, const char* input_path, const char* output_path) {
  files->input = open_map_file(input_path, "rb");
  if (files->input == nullptr) {
    return failed_step(pass_input_not_opened, errno);
  }
  if (is_same_file(files->input, output_path)) {
    return failed_step(pass_same_file, 0);
  }
  files->input_begun = 1;
  pass_result result = begin_map_input(&files->map, files->input);
  if (result.status != pass_completed) {
    return result;
  }
  failure_reason reason = 0;
  if (!open_output_file(&files->output, output_path, &reason)) {
    return failed_step(pass_output_not_opened, reason);
  }
  files->output_open = 1;
  return result;
}

// Closes what open_map_files opened. The output takes its target's place only after a completed
// pass and a close that succeeds, as a full disk may show only at the close; the result then
// says why it did not.
pass_result close_map_files(map_files* files, pass_result result) {
  if (files->input_begun) {
    end_map_input(&files->map);
  }
  if (files->input != nullptr) {
    (void)std::fclose(files->input);  // only read from: nothing to lose
  }
  if (files->output_open) {
    failure_reason reason = 0;
    int written = result.status == pass_completed;
    output_outcome outcome = close_output_file(&files->output, written, &reason);
    if (written && outcome != output_complete) {
      result.status = outcome == output_not_replaced ? pass_output_not_replaced : pass_write_failed;
      result.reason = reason;
    }
  }
  return result;
}

// The second line of a failure, which names the path and says why, as the system tells it:
// "map220: cannot open 'rooms/a.map' for reading: No such file or directory". The path goes
// through write_console_text on its own, so that it reaches the console whole.
void report_reason(const char* before, const char* path, const char* after, failure_reason reason) {
  constexpr std::size_t reason_size = 512;
  char text[reason_size];
  describe_failure(reason, text, sizeof text);
  write_console_text(stderr, before);
  write_console_text(stderr, path);
  write_console_text(stderr, after);
  write_console_text(stderr, text);
  write_console_text(stderr, "\n");
}

// "map220: 'a.map' and './a.map' name one file"
void report_same_file(const char* input_path, const char* output_path) {
  write_console_text(stderr, "map220: '");
  write_console_text(stderr, input_path);
  write_console_text(stderr, "' and '");
  write_console_text(stderr, output_path);
  write_console_text(stderr, "' name one file\n");
}

// The faces that could not keep their alignment, as one line on stderr, when there are any:
// "map220: 3 faces could not keep their alignment exactly: 2 sheared (fitted), 1 without a valid
// projection (converted as without --keep-alignment); lines 9, 15, 20".
void report_alignment(const alignment_report& faces) {
  unsigned long long count = faces.fitted + faces.invalid;
  if (count == 0) {
    return;
  }
  // The counts and five line numbers of at most 20 digits each, and the words around them.
  constexpr std::size_t report_size = 320;
  char text[report_size];
  std::size_t used = 0;
  auto append = [&](int length) {
    used += length > 0 ? static_cast<std::size_t>(length) : 0;
    used = used < sizeof text ? used : sizeof text - 1;
  };
  append(std::snprintf(text, sizeof text,
                       "map220: %llu face%s could not keep %s alignment exactly: %llu sheared "
                       "(fitted), %llu without a valid projection (converted as without "
                       "--keep-alignment); line%s",
                       count, count == 1 ? "" : "s", count == 1 ? "its" : "their", faces.fitted,
                       faces.invalid, count == 1 ? "" : "s"));
  for (std::size_t i = 0; i < faces.line_count; ++i) {
    append(std::snprintf(text + used, sizeof text - used, "%s %llu", i == 0 ? "" : ",",
                         faces.lines[i]));
  }
  if (count > faces.line_count) {
    append(std::snprintf(text + used, sizeof text - used, ", ..."));
  }
  (void)std::fputs(text, stderr);
  (void)std::fputs("\n", stderr);
}

// How the conversion ended, on stderr: the faces that could not keep their alignment after a
// completed one, else what failed and, but for a lack of memory, the path and the reason. A
// failed write to stderr is not reported: there is nowhere left to report it.
void report_outcome(const pass_result& result, const char* input_path, const char* output_path) {
  switch (result.status) {
    case pass_completed:
      report_alignment(result.alignment);
      break;
    case pass_input_not_opened:
      (void)std::fputs("Error opening files!\n", stderr);
      report_reason("map220: cannot open '", input_path, "' for reading: ", result.reason);
      break;
    case pass_same_file:
      (void)std::fputs("Error: the input and the output are the same file!\n", stderr);
      report_same_file(input_path, output_path);
      break;
    case pass_read_failed:
      (void)std::fputs("Error reading the input map!\n", stderr);
      report_reason("map220: cannot read '", input_path, "': ", result.reason);
      break;
    case pass_output_not_opened:
      (void)std::fputs("Error opening files!\n", stderr);
      report_reason("map220: cannot open '", output_path, "' for writing: ", result.reason);
      break;
    case pass_write_failed:
      (void)std::fputs("Error writing the output map!\n", stderr);
      report_reason("map220: cannot write '", output_path, "': ", result.reason);
      break;
    case pass_output_not_replaced:
      (void)std::fputs("Error writing the output map!\n", stderr);
      report_reason("map220: cannot replace '", output_path, "': ", result.reason);
      break;
    case pass_out_of_memory:
      (void)std::fputs("Error: out of memory!\n", stderr);
      break;
  }
}

}  // namespace

pass_result convert_map_file(const char* input_path, const char* output_path,
                             const convert_options& options) {
  map_files files{};
  pass_result result = open_map_files(&files, input_path, output_path);
  if (result.status == pass_completed) {
    result = convert_map_lines(&files.map, files.output.file, options);
  }
  result = close_map_files(&files, result);
  report_outcome(result, input_path, output_path);
  return result;
}
