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

// The input at path, or stdin for "-".
std::FILE* open_input(const char* path) {
  return names_standard_stream(path) ? open_standard_stream(stdin) : open_map_file(path, "rb");
}

// 1 when the output path, or stdout for "-", is the open input's own file.
int is_input_file(std::FILE* input, const char* output_path) {
  return names_standard_stream(output_path) ? is_same_open_file(input, stdout)
                                            : is_same_file(input, output_path);
}

int open_output(output_file* output, const char* path, failure_reason* reason) {
  return names_standard_stream(path) ? open_output_stream(output, stdout, reason)
                                     : open_output_file(output, path, reason);
}

// Opens the input, reads its head and opens the output, stopping at the first failure. Neither
// file is opened for writing when the output path names the input.
pass_result open_map_files(map_files* files, const char* input_path, const char* output_path) {
  files->input = open_input(input_path);
  if (files->input == nullptr) {
    return pass_ended(pass_input_not_opened, errno);
  }
  if (is_input_file(files->input, output_path)) {
    return pass_ended(pass_same_file, 0);
  }
  files->input_begun = 1;
  pass_result result = begin_map_input(&files->map, files->input);
  if (result.status != pass_completed) {
    return result;
  }
  failure_reason reason = 0;
  if (!open_output(&files->output, output_path, &reason)) {
    return pass_ended(pass_output_not_opened, reason);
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

// The stream names of "-" in the failure lines.
constexpr char input_stream_name[] = "standard input";
constexpr char output_stream_name[] = "standard output";

// A path as the failure lines name it: 'rooms/a.map', in quotes, or for "-" the stream it stands
// for. The path goes through write_console_text on its own, so that it reaches the console whole.
void write_path_name(const char* path, const char* stream_name) {
  if (names_standard_stream(path)) {
    write_console_text(stderr, stream_name);
    return;
  }
  write_console_text(stderr, "'");
  write_console_text(stderr, path);
  write_console_text(stderr, "'");
}

// The second line of a failure, which names the path and says why, as the system tells it:
// "map220: cannot open 'rooms/a.map' for reading: No such file or directory", or "map220: cannot
// write standard output: Broken pipe".
void report_reason(const char* before, const char* path, const char* stream_name, const char* after,
                   failure_reason reason) {
  constexpr std::size_t reason_size = 512;
  char text[reason_size];
  describe_failure(reason, text, sizeof text);
  write_console_text(stderr, before);
  write_path_name(path, stream_name);
  write_console_text(stderr, after);
  write_console_text(stderr, text);
  write_console_text(stderr, "\n");
}

// "map220: 'a.map' and './a.map' name one file", "map220: standard input and 'a.map' name one
// file"
void report_same_file(const char* input_path, const char* output_path) {
  write_console_text(stderr, "map220: ");
  write_path_name(input_path, input_stream_name);
  write_console_text(stderr, " and ");
  write_path_name(output_path, output_stream_name);
  write_console_text(stderr, " name one file\n");
}

// What failed, on stderr, and, but for a lack of memory, the path and the reason. A failed write
// to stderr is not reported: there is nowhere left to report it.
void report_outcome(const pass_result& result, const char* input_path, const char* output_path) {
  switch (result.status) {
    case pass_completed:
      break;
    case pass_input_not_opened:
      (void)std::fputs("Error opening files!\n", stderr);
      report_reason("map220: cannot open ", input_path, input_stream_name,
                    " for reading: ", result.reason);
      break;
    case pass_same_file:
      (void)std::fputs("Error: the input and the output are the same file!\n", stderr);
      report_same_file(input_path, output_path);
      break;
    case pass_read_failed:
      (void)std::fputs("Error reading the input map!\n", stderr);
      report_reason("map220: cannot read ", input_path, input_stream_name, ": ", result.reason);
      break;
    case pass_output_not_opened:
      (void)std::fputs("Error opening files!\n", stderr);
      report_reason("map220: cannot open ", output_path, output_stream_name,
                    " for writing: ", result.reason);
      break;
    case pass_write_failed:
      (void)std::fputs("Error writing the output map!\n", stderr);
      report_reason("map220: cannot write ", output_path, output_stream_name, ": ", result.reason);
      break;
    case pass_output_not_replaced:
      (void)std::fputs("Error writing the output map!\n", stderr);
      report_reason("map220: cannot replace ", output_path, output_stream_name, ": ",
                    result.reason);
      break;
    case pass_out_of_memory:
      (void)std::fputs("Error: out of memory!\n", stderr);
      break;
  }
}

}  // namespace

pass_result convert_map_file_unreported(const char* input_path, const char* output_path,
                                        const convert_options& options) {
  map_files files{};
  pass_result result = open_map_files(&files, input_path, output_path);
  if (result.status == pass_completed) {
    result = convert_map_lines(&files.map, files.output.file, options);
  }
  return close_map_files(&files, result);
}

void report_map_failure(const pass_result& result, const char* input_path,
                        const char* output_path) {
  report_outcome(result, input_path, output_path);
}

pass_result convert_map_file(const char* input_path, const char* output_path,
                             const convert_options& options) {
  pass_result result = convert_map_file_unreported(input_path, output_path, options);
  report_outcome(result, input_path, output_path);
  return result;
}
