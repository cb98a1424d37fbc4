// A brush's face lines held together for whole numbers, then written in order, each with the
// polygon its brush gives it.
#include <cassert>
#include <cstring>

#include "face_line.h"
#include "map_pass.h"

namespace {

// The most a line of a piece can become in the output, as the pass's loop counts it.
constexpr std::size_t line_room = output_buffer_size + line_buffer_size;

int is_white(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The conversion whole numbers ask for a face line: a Valve 220 line goes to standard; a standard
// line goes to Valve 220 as it does without them (whole_untouched).
whole_conversion whole_conversion_of(int is_valve, const convert_options& options) {
  if (!is_valve) {
    return whole_untouched;
  }
  return options.keep_alignment ? whole_valve_to_standard_aligned : whole_valve_to_standard;
}

void note_line(unsigned long long* lines, std::size_t* count, unsigned long long line) {
  if (*count < reported_line_count) {
    lines[(*count)++] = line;
  }
}

// What became of a line written in whole numbers, in the state's reports, as line.
void note_whole_outcome(const whole_outcome& outcome, unsigned long long line, pass_state* state) {
  whole_number_report* whole = &state->whole;
  if (outcome.result == whole_off) {
    ++whole->off;
    whole->largest_error =
        outcome.error > whole->largest_error ? outcome.error : whole->largest_error;
    note_line(whole->off_lines, &whole->off_line_count, line);
  }
  if (outcome.plane_moved) {
    ++whole->moved;
    note_line(whole->moved_lines, &whole->moved_line_count, line);
  }
  if (outcome.alignment == alignment_fitted || outcome.alignment == alignment_invalid) {
    alignment_report* alignment = &state->alignment;
    ++(outcome.alignment == alignment_fitted ? alignment->fitted : alignment->invalid);
    note_line(alignment->lines, &alignment->line_count, line);
  }
}

// Writes one face line of a run, or of no run when planes is null, with line_end after it, and
// counts and notes it as the input's line.
void write_run_line(std::string_view face_text, const brush_planes* planes, std::size_t index,
                    unsigned long long line, std::string_view line_end, pass_state* state,
                    line_writer* writer) {
  int is_valve = is_valve_face(face_text);
  whole_conversion conversion = whole_conversion_of(is_valve, state->options);
  if (conversion == whole_untouched) {
    // write_face_line notes a face at the state's current line: the held line's, for this call.
    unsigned long long current = state->lines;
    state->lines = line;
    write_face_line(face_text, is_valve, line_end, state, writer);
    state->lines = current;
    return;
  }
  constexpr std::size_t line_end_room = 2;  // as write_face_line copies it
  char* out = reserve_bytes(writer, output_buffer_size + line_end_room);
  whole_outcome outcome;
  std::size_t length = write_whole_face(face_text, conversion, planes, index, out, &outcome);
  ++(outcome.result == whole_unread ? state->faces.unread : state->faces.from_valve);
  note_whole_outcome(outcome, line, state);
  std::memcpy(out + length, line_end.data(), line_end_room);
  commit_bytes(writer, length + line_end.size());
}

void write_held_run(pass_state* state, std::string_view line_end, line_writer* writer) {
  brush_run* held = state->held;
  std::string_view texts[max_brush_faces];
  for (std::size_t i = 0; i < held->count; ++i) {
    texts[i] = std::string_view(held->texts[i], held->lengths[i]);
  }
  brush_planes planes;
  read_brush_planes(texts, held->count, &planes);
  for (std::size_t i = 0; i < held->count; ++i) {
    write_run_line(texts[i], &planes, i, held->lines[i], line_end, state, writer);
  }
  held->count = 0;
}

// A line that the pass must not hold in a run: one longer than a piece, one that a marker rule
// may take (both keys begin with a quote), and one that is no face line.
int ends_run(const map_line& line) {
  return !line.fits || line.holds_quote || find_face_text(line).empty();
}

}  // namespace

brush_step take_brush_line(line_reader* reader, const map_line& line, pass_state* state,
                           line_writer* writer, line_run run) {
  if (ends_run(line)) {
    state->run_outgrown = 0;
    return end_brush_run(reader, state, writer, run) ? line_after_run : run_left;
  }
  std::string_view face_text = find_face_text(line);
  ++state->lines;
  if (state->run_outgrown) {
    write_run_line(face_text, nullptr, 0, state->lines, line_end_text(reader), state, writer);
    return line_taken;
  }
  brush_run* held = state->held;
  if (held->count == 0) {
    held->start = reader->begin - (line.length + line.line_end_length);
  }
  std::memcpy(held->texts[held->count], face_text.data(), face_text.size());
  held->lengths[held->count] = face_text.size();
  held->lines[held->count] = state->lines;
  ++held->count;
  if (held->count == max_brush_faces) {
    if (!end_brush_run(reader, state, writer, run)) {
      return run_left;
    }
    state->run_outgrown = 1;
  }
  return line_taken;
}

void write_lone_brush_line(std::string_view face_text, std::string_view line_end, pass_state* state,
                           line_writer* writer) {
  write_run_line(face_text, nullptr, 0, state->lines, line_end, state, writer);
}

int end_brush_run(line_reader* reader, pass_state* state, line_writer* writer, line_run run) {
  brush_run* held = state->held;
  if (held->count == 0) {
    return 1;
  }
  // The run's lines, and room for the line after them, which the loop's own test has counted.
  if (run == while_room && writer->capacity - writer->used < (held->count + 1) * line_room) {
    assert(reader->file == nullptr);  // a block in memory, which the reader can go back in
    reader->begin = held->start;
    state->lines -= held->count;
    held->count = 0;
    return 0;
  }
  write_held_run(state, line_end_text(reader), writer);
  return 1;
}

std::size_t cut_before_brush_run(const char* bytes, std::size_t cut) {
  while (cut > 0) {
    std::size_t start = cut - 1;  // the line before the cut ends in the line feed at cut - 1
    while (start > 0 && bytes[start - 1] != '\n') {
      --start;
    }
    std::size_t length = cut - 1 - start;
    length -= length > 0 && bytes[start + length - 1] == '\r';
    const char* text = bytes + start;
    std::size_t first = 0;
    while (first < length && is_white(text[first])) {
      ++first;
    }
    int joins_run = length < max_piece_length && first < length && text[first] == '(' &&
                    std::memchr(text, '"', length) == nullptr;
    if (!joins_run) {
      return cut;
    }
    cut = start;
  }
  return 0;
}

void add_whole_counts(pass_state* total, const pass_state& part) {
  whole_number_report* whole = &total->whole;
  whole->off += part.whole.off;
  if (part.whole.largest_error > whole->largest_error) {
    whole->largest_error = part.whole.largest_error;
  }
  for (std::size_t i = 0; i < part.whole.off_line_count; ++i) {
    note_line(whole->off_lines, &whole->off_line_count, total->lines + part.whole.off_lines[i]);
  }
  whole->moved += part.whole.moved;
  for (std::size_t i = 0; i < part.whole.moved_line_count; ++i) {
    note_line(whole->moved_lines, &whole->moved_line_count,
              total->lines + part.whole.moved_lines[i]);
  }
}
