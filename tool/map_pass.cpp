// The pass: line by line, markers first, then the face test, then the plain copy.
#include "map_pass.h"

#include <cstring>

#include "brush_run.h"
#include "face_line.h"
#include "line_batches.h"
#include "threads.h"

namespace {

// A result without counts: the reader's failure, or pass_completed.
pass_result input_result(const line_reader& reader) {
  if (reader.out_of_memory) {
    return pass_ended(pass_out_of_memory);
  }
  if (reader.failed) {
    return pass_ended(pass_read_failed, reader.error_number);
  }
  return pass_ended(pass_completed);
}

// 1 when a face line is in the target layout already, by its own content.
int is_in_target(const map_line& line, target_layout target) {
  return target == target_valve220 ? line.holds_bracket
                                   : target == target_standard && !line.holds_bracket;
}

}  // namespace

// A line that no marker rule took: a face line converted, or copied as it is when it is in the
// target layout already; any other line copied.
void write_unmarked_line(const map_line& line, std::string_view line_end, pass_state* state,
                         line_writer* writer) {
  std::string_view face_text = find_face_text(line);
  if (face_text.empty() || is_in_target(line, state->options.target)) {
    if (!face_text.empty()) {
      ++state->faces.already_in_target;
      // A line that only starts like a face, "(see below)", makes no map. Reading every copied
      // line would cost as much as copying it: once one has read, the rest are not read.
      if (!state->faces.in_target_read) {
        state->faces.in_target_read = reads_as_face(face_text, line.holds_bracket);
      }
    }
    write_bytes(writer, line.text, line.length + line.line_end_length);
  } else {
    write_face_line(face_text, line.holds_bracket, line_end, state, writer);
  }
}

void convert_lines(line_reader* reader, pass_state* state, line_writer* writer, line_run run) {
  map_line line;
  while ((run != while_room || writer->capacity - writer->used >= line_room) &&
         next_line(reader, &line)) {
    if (state->held != nullptr) {
      brush_step step = take_brush_line(reader, line, state, writer, run);
      if (step == run_left) {
        return;
      }
      if (step == line_taken) {
        continue;
      }
    }
    if (!line.fits) {
      if (run == while_room && writer->capacity - writer->used < reader->end - reader->begin) {
        return;  // a long line, left where it starts: perhaps too long for the room
      }
      end_marker_hold(&state->markers, line_end_text(reader), writer);
      pass_long_line(reader, writer);
      ++state->lines;
      continue;
    }
    ++state->lines;
    std::string_view line_end = line_end_text(reader);
    if (no_marker_rule_takes(state->markers, line) ||
        !apply_marker_rules(&state->markers, line, line_end, writer)) {
      if (state->held != nullptr && !find_face_text(line).empty()) {
        write_lone_brush_line(line, line_end, state, writer);
      } else {
        write_unmarked_line(line, line_end, state, writer);
      }
    }
    if (run == until_markers_settle && markers_settled(state->markers)) {
      return;
    }
  }
  if (state->held != nullptr && !end_brush_run(reader, state, writer, run)) {
    return;  // the run is left with the rest
  }
  end_marker_hold(&state->markers, line_end_text(reader), writer);  // the end of the input
}

namespace {

void note_line(unsigned long long* lines, std::size_t* count, unsigned long long line) {
  if (*count < reported_line_count) {
    lines[(*count)++] = line;
  }
}

// A face converted keeping its alignment, and what became of its texture.
std::size_t convert_face_aligned(std::string_view face_text, int is_valve, char* out,
                                 pass_state* state) {
  alignment_result result = alignment_exact;
  std::size_t length = is_valve ? valve_face_to_standard_aligned(face_text, out, &result)
                                : standard_face_to_valve_aligned(face_text, out, &result);
  note_alignment_result(result, state->lines, state);
  return length;
}

// Counts a face by the layout it was converted from, or as unread when its conversion is the
// face text itself. Only a face text that does not read comes back so: one that reads comes out
// in the other layout, the brackets of its axes added or dropped.
void count_face(std::string_view face_text, int is_valve, const char* out, std::size_t length,
                face_counts* faces) {
  if (length == face_text.size() && std::memcmp(out, face_text.data(), length) == 0) {
    ++faces->unread;
  } else {
    ++(is_valve ? faces->from_valve : faces->from_standard);
  }
}

}  // namespace

void write_face_line(std::string_view face_text, int is_valve, std::string_view line_end,
                     pass_state* state, line_writer* writer) {
  char* out = reserve_line(writer);
  std::size_t length;
  if (state->options.keep_alignment) {
    length = convert_face_aligned(face_text, is_valve, out, state);
  } else {
    int texture_moves = 0;
    length = is_valve ? valve_face_to_standard(face_text, out, &texture_moves)
                      : standard_face_to_valve(face_text, out, &texture_moves);
    if (texture_moves) {
      note_texture_moved(state->lines, state);
    }
  }
  count_face(face_text, is_valve, out, length, &state->faces);
  commit_line(writer, out, length, line_end);
}

void note_counted_line(unsigned long long* lines, std::size_t* count, counted_note note,
                       unsigned long long line, pass_state* state) {
  note_line(lines, count, line);
  if (state->counted != nullptr) {
    add_counted_line(&state->counted->notes[note], line);
  }
}

void note_alignment_result(alignment_result result, unsigned long long line, pass_state* state) {
  alignment_report* report = &state->alignment;
  if (result == alignment_fitted || result == alignment_invalid) {
    ++(result == alignment_fitted ? report->fitted : report->invalid);
    note_counted_line(report->lines, &report->line_count,
                      result == alignment_fitted ? counted_fitted : counted_invalid, line, state);
  }
}

void note_texture_moved(unsigned long long line, pass_state* state) {
  ++state->faces.texture_moved;
  note_counted_line(state->faces.moved_lines, &state->faces.moved_line_count, counted_moved, line,
                    state);
}

void add_first_lines(unsigned long long* lines, std::size_t* count,
                     const unsigned long long* part_lines, std::size_t part_count,
                     unsigned long long offset) {
  for (std::size_t i = 0; i < part_count; ++i) {
    note_line(lines, count, offset + part_lines[i]);
  }
}

void add_run_counts(pass_state* total, const pass_state& part) {
  total->faces.from_valve += part.faces.from_valve;
  total->faces.from_standard += part.faces.from_standard;
  total->faces.unread += part.faces.unread;
  total->faces.already_in_target += part.faces.already_in_target;
  total->faces.in_target_read |= part.faces.in_target_read;
  total->faces.texture_moved += part.faces.texture_moved;
  add_first_lines(total->faces.moved_lines, &total->faces.moved_line_count, part.faces.moved_lines,
                  part.faces.moved_line_count, total->lines);
  add_whole_counts(total, part);
  if (total->markers.kept_format == nullptr) {
    total->markers.kept_format = part.markers.kept_format;  // the first one, as line by line
  }
  total->alignment.fitted += part.alignment.fitted;
  total->alignment.invalid += part.alignment.invalid;
  add_first_lines(total->alignment.lines, &total->alignment.line_count, part.alignment.lines,
                  part.alignment.line_count, total->lines);
  if (total->counted != nullptr && part.counted != nullptr) {
    append_counted_lines(total->counted, *part.counted, total->lines);
  }
  total->lines += part.lines;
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

pass_result begin_map_input(map_input* input, std::FILE* file) {
  if (!open_line_reader(&input->reader, file)) {
    return pass_ended(pass_out_of_memory);
  }
  input->input_is_valve = detect_valve_format(&input->reader);
  return input_result(input->reader);
}

void end_map_input(map_input* input) {
  close_line_reader(&input->reader);
}

pass_result convert_map_lines(map_input* input, std::FILE* output, const convert_options& options) {
  // The pass's own thread reads, applies the marker rules and writes; the others convert.
  std::size_t workers = options.workers >= 0 ? static_cast<std::size_t>(options.workers)
                                             : static_cast<std::size_t>(processor_count() - 1);
  return convert_map_lines_with(input, output, pass_threads{workers, default_batch_size}, options);
}

pass_result convert_map_lines_with(map_input* input, std::FILE* output, pass_threads threads,
                                   const convert_options& options) {
  char output_data[stream_buffer_size];
  line_writer writer;
  open_line_writer(&writer, output, output_data, sizeof output_data);
  line_reader* reader = &input->reader;
  brush_run held;  // the pass's own runs, with whole numbers
  held.count = 0;
  pass_state state{start_markers(input->input_is_valve, options.target),
                   options,
                   0,
                   {},
                   {},
                   {},
                   options.whole_numbers ? &held : nullptr,
                   0,
                   options.counted};
  if (options.whole_numbers && threads.batch_size < brush_run_block_size) {
    threads.batch_size = brush_run_block_size;
  }
  batch_pass batches;
  if (open_batch_pass(&batches, threads.workers, threads.batch_size)) {
    // Up to the first worldspawn line and the end of the holds here; from there the markers stay
    // as they are, and the rest goes to the workers.
    convert_lines(reader, &state, &writer, until_markers_settle);
    convert_rest_in_batches(&batches, reader, &state, &writer);
  } else {
    // The head as it was read; the rest, of a regular file, where the system maps it. The writer
    // asks for the output's write-out itself, having no worker to ask it.
    writer.starts_write_out = 1;
    convert_lines(reader, &state, &writer, until_markers_settle);
    (void)map_line_reader(reader);
    convert_lines(reader, &state, &writer, to_the_end);
  }
  int written = flush_line_writer(&writer);
  pass_result result = input_result(*reader);
  if (result.status == pass_completed && !written) {
    result = pass_ended(pass_write_failed, writer.error_number);
  }
  result.faces = state.faces;
  result.alignment = state.alignment;
  result.whole = state.whole;
  result.layout_written = state.markers.output_is_valve ? target_valve220 : target_standard;
  result.kept_format = state.markers.kept_format;
  return result;
}

pass_result convert_map_stream(std::FILE* input, std::FILE* output,
                               const convert_options& options) {
  map_input map;
  pass_result result = begin_map_input(&map, input);
  if (result.status == pass_completed) {
    result = convert_map_lines(&map, output, options);
  }
  end_map_input(&map);
  return result;
}
