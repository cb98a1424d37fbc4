// The pass: line by line, markers first, then the face test, then the plain copy.
#include "convert_map.h"

#include <cerrno>
#include <cstring>

#include "console.h"
#include "face_line.h"
#include "file_system.h"
#include "line_batches.h"
#include "output_file.h"
#include "threads.h"

namespace {

int is_white(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reports a failure before the output is open: its first line on stderr.
void fail_before_output(const char* message, std::FILE* input) {
  (void)std::fputs(message, stderr);  // nowhere left to report a failure of stderr
  if (input != nullptr) {
    (void)std::fclose(input);  // only read from: nothing to lose
  }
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

// Reports the pass's outcome: nothing after a completed pass, else the failure's two lines, whose
// reason is that of the read or the write that failed. Returns 1 for a completed pass, else 0.
int report_failure(pass_status status, const char* input_path, const char* output_path,
                   failure_reason reason) {
  switch (status) {
    case pass_completed:
      return 1;
    case pass_read_failed:
      (void)std::fputs("Error reading the input map!\n", stderr);
      report_reason("map220: cannot read '", input_path, "': ", reason);
      return 0;
    case pass_write_failed:
      (void)std::fputs("Error writing the output map!\n", stderr);
      report_reason("map220: cannot write '", output_path, "': ", reason);
      return 0;
    case pass_out_of_memory:
      (void)std::fputs("Error: out of memory!\n", stderr);
      return 0;
  }
  return 0;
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

pass_status input_status(const line_reader& reader) {
  if (reader.out_of_memory) {
    return pass_out_of_memory;
  }
  return reader.failed ? pass_read_failed : pass_completed;
}

}  // namespace

void convert_lines(line_reader* reader, pass_state* state, line_writer* writer, line_run run) {
  // The most a line of a piece can become: a face line's conversion and line end, or a line with
  // the key and line ends the worldspawn rule writes after it.
  constexpr std::size_t line_room = output_buffer_size + line_buffer_size;
  map_line line;
  while ((run != while_room || writer->capacity - writer->used >= line_room) &&
         next_line(reader, &line)) {
    if (!line.fits) {
      if (run == while_room && writer->capacity - writer->used < reader->end - reader->begin) {
        return;  // a long line, left where it starts: perhaps too long for the room
      }
      pass_long_line(reader, writer);
      ++state->lines;
      continue;
    }
    ++state->lines;
    std::string_view line_end = line_end_text(reader);
    if (!apply_marker_rules(&state->markers, line, line_end, writer)) {
      std::string_view face_text = find_face_text(line);
      if (!face_text.empty()) {
        write_face_line(face_text, line.holds_bracket, line_end, state, writer);
      } else {
        write_bytes(writer, line.text, line.length + line.line_end_length);
      }
    }
    if (run == until_markers_settle && state->markers.worldspawn_seen) {
      return;
    }
  }
}

namespace {

void note_line(alignment_report* report, unsigned long long line) {
  if (report->line_count < reported_line_count) {
    report->lines[report->line_count++] = line;
  }
}

// A face converted keeping its alignment, and what became of its texture.
std::size_t convert_face_aligned(std::string_view face_text, int is_valve, char* out,
                                 pass_state* state) {
  alignment_result result = alignment_exact;
  std::size_t length = is_valve ? valve_face_to_standard_aligned(face_text, out, &result)
                                : standard_face_to_valve_aligned(face_text, out, &result);
  if (result == alignment_fitted || result == alignment_invalid) {
    ++(result == alignment_fitted ? state->report.fitted : state->report.invalid);
    note_line(&state->report, state->lines);
  }
  return length;
}

}  // namespace

void write_face_line(std::string_view face_text, int is_valve, std::string_view line_end,
                     pass_state* state, line_writer* writer) {
  // The line end goes where the conversion put its terminating zero, as a copy of two bytes,
  // whatever its length.
  constexpr std::size_t line_end_room = 2;
  char* out = reserve_bytes(writer, output_buffer_size + line_end_room);
  std::size_t length;
  if (state->options.keep_alignment) {
    length = convert_face_aligned(face_text, is_valve, out, state);
  } else {
    length =
        is_valve ? valve_face_to_standard(face_text, out) : standard_face_to_valve(face_text, out);
  }
  std::memcpy(out + length, line_end.data(), line_end_room);
  commit_bytes(writer, length + line_end.size());
}

void add_alignment_report(alignment_report* total, const alignment_report& part,
                          unsigned long long first_line) {
  total->fitted += part.fitted;
  total->invalid += part.invalid;
  for (std::size_t i = 0; i < part.line_count; ++i) {
    note_line(total, first_line - 1 + part.lines[i]);
  }
}

int is_valve_face(std::string_view face_text) {
  return std::memchr(face_text.data(), '[', face_text.size()) != nullptr;
}

std::string_view find_face_text(const map_line& line) {
  std::size_t i = 0;
  while (i < line.length && is_white(line.text[i])) {
    ++i;
  }
  if (i == line.length || line.text[i] != '(') {
    return {};
  }
  return std::string_view(line.text + i, line.length - i);
}

pass_status begin_map_input(map_input* input, std::FILE* file) {
  if (!open_line_reader(&input->reader, file)) {
    return pass_out_of_memory;
  }
  input->input_is_valve = detect_valve_format(&input->reader);
  return input_status(input->reader);
}

void end_map_input(map_input* input) {
  close_line_reader(&input->reader);
}

pass_status convert_map_lines(map_input* input, std::FILE* output, const convert_options& options,
                              alignment_report* report) {
  // The pass's own thread reads, applies the marker rules and writes; the others convert.
  std::size_t workers = static_cast<std::size_t>(processor_count() - 1);
  return convert_map_lines_with(input, output, pass_threads{workers, default_batch_size}, options,
                                report);
}

pass_status convert_map_lines_with(map_input* input, std::FILE* output, pass_threads threads,
                                   const convert_options& options, alignment_report* report) {
  char output_data[stream_buffer_size];
  line_writer writer;
  open_line_writer(&writer, output, output_data, sizeof output_data);
  line_reader* reader = &input->reader;
  pass_state state{{input->input_is_valve, 0, 0}, options, 0, {}};
  batch_pass batches;
  if (open_batch_pass(&batches, threads.workers, threads.batch_size)) {
    // Up to the first worldspawn line here; from there the markers stay as they are, and the
    // rest goes to the workers.
    convert_lines(reader, &state, &writer, until_markers_settle);
    convert_rest_in_batches(&batches, reader, &state, &writer);
  } else {
    convert_lines(reader, &state, &writer, to_the_end);
  }
  if (report != nullptr) {
    *report = state.report;
  }
  int written = flush_line_writer(&writer);
  pass_status status = input_status(*reader);
  if (status != pass_completed) {
    return status;
  }
  if (!written) {
    errno = writer.error_number;
    return pass_write_failed;
  }
  return pass_completed;
}

pass_status convert_map_stream(std::FILE* input, std::FILE* output, const convert_options& options,
                               alignment_report* report) {
  map_input map;
  pass_status status = begin_map_input(&map, input);
  if (status == pass_completed) {
    status = convert_map_lines(&map, output, options, report);
  }
  end_map_input(&map);
  return status;
}

int convert_map_file(const char* input_path, const char* output_path,
                     const convert_options& options) {
  std::FILE* input = open_map_file(input_path, "rb");
  if (input == nullptr) {
    failure_reason reason = errno;
    fail_before_output("Error opening files!\n", nullptr);
    report_reason("map220: cannot open '", input_path, "' for reading: ", reason);
    return 0;
  }
  if (is_same_file(input, output_path)) {
    fail_before_output("Error: the input and the output are the same file!\n", input);
    write_console_text(stderr, "map220: '");
    write_console_text(stderr, input_path);
    write_console_text(stderr, "' and '");
    write_console_text(stderr, output_path);
    write_console_text(stderr, "' name one file\n");
    return 0;
  }
  map_input map;
  pass_status status = begin_map_input(&map, input);
  if (status != pass_completed) {
    failure_reason reason = map.reader.error_number;
    end_map_input(&map);
    (void)std::fclose(input);
    return report_failure(status, input_path, output_path, reason);
  }
  output_file output;
  failure_reason reason = 0;
  if (!open_output_file(&output, output_path, &reason)) {
    end_map_input(&map);
    fail_before_output("Error opening files!\n", input);
    report_reason("map220: cannot open '", output_path, "' for writing: ", reason);
    return 0;
  }
  alignment_report faces{};
  status = convert_map_lines(&map, output.file, options, &faces);
  if (status == pass_write_failed) {
    reason = errno;
  } else if (status == pass_read_failed) {
    reason = map.reader.error_number;
  }
  end_map_input(&map);
  (void)std::fclose(input);
  // A full disk may show only at the close; the rename comes after it.
  output_outcome outcome = close_output_file(&output, status == pass_completed, &reason);
  if (status == pass_completed && outcome == output_not_replaced) {
    (void)std::fputs("Error writing the output map!\n", stderr);
    report_reason("map220: cannot replace '", output_path, "': ", reason);
    return 0;
  }
  if (status == pass_completed && outcome == output_not_written) {
    status = pass_write_failed;
  }
  if (status == pass_completed) {
    report_alignment(faces);
  }
  return report_failure(status, input_path, output_path, reason);
}
