// A brush's face lines held together for whole numbers, then written in order, each with the
// polygon its brush gives it.
#include "brush_run.h"

#include <cassert>
#include <cstring>

#include "face_line.h"

namespace {

// The conversion whole numbers ask for a face line: a Valve 220 line going to standard is written
// whole, and so is a standard line with --to standard, which is in the target layout already;
// any other line takes the conversion it takes without them (whole_untouched): a standard line
// going to Valve 220, a Valve 220 line with --to valve220.
whole_conversion whole_conversion_of(int is_valve, const convert_options& options) {
  if (is_valve && options.target != target_valve220) {
    return options.keep_alignment ? whole_valve_to_standard_aligned : whole_valve_to_standard;
  }
  if (!is_valve && options.target == target_standard) {
    return options.keep_alignment ? whole_standard_to_standard_aligned : whole_standard_to_standard;
  }
  return whole_untouched;
}

// What became of a line written in whole numbers, in the state's reports, as line.
void note_whole_outcome(const whole_outcome& outcome, unsigned long long line, pass_state* state) {
  whole_number_report* whole = &state->whole;
  if (outcome.result == whole_off) {
    ++whole->off;
    whole->largest_error =
        outcome.error > whole->largest_error ? outcome.error : whole->largest_error;
    note_counted_line(whole->off_lines, &whole->off_line_count, counted_whole_off, line, state);
  }
  if (outcome.plane_moved) {
    ++whole->moved;
    note_counted_line(whole->moved_lines, &whole->moved_line_count, counted_whole_moved, line,
                      state);
  }
  note_alignment_result(outcome.alignment, line, state);
  if (outcome.texture_moves) {
    note_texture_moved(line, state);
  }
}

// A face line as the run holds it: its bytes with its own line end, its face text among them,
// and its number in the input.
struct run_line {
  std::string_view bytes;
  std::size_t line_end_length;
  std::string_view face_text;
  unsigned long long number;
};

run_line run_line_of(const map_line& line, unsigned long long number) {
  return {std::string_view(line.text, line.length + line.line_end_length), line.line_end_length,
          find_face_text(line), number};
}

// The line a run holds, as next_line handed it out: it fits a piece and holds no quote.
map_line map_line_of(const run_line& line, int is_valve) {
  return {line.bytes.data(), line.bytes.size() - line.line_end_length, line.line_end_length, 1, 0,
          is_valve};
}

// Writes one face line of a run, or of no run when planes is null, with line_end after it, and
// counts and notes it as the input's line. A standard line that is whole already is copied as
// it stands, as a line in the target layout is.
void write_run_line(const run_line& line, const brush_planes* planes, std::size_t index,
                    std::string_view line_end, pass_state* state, line_writer* writer) {
  int is_valve = is_valve_face(line.face_text);
  whole_conversion conversion = whole_conversion_of(is_valve, state->options);
  if (conversion == whole_untouched) {
    // The pass notes a face at the state's current line: the held line's, for this call.
    unsigned long long current = state->lines;
    state->lines = line.number;
    write_unmarked_line(map_line_of(line, is_valve), line_end, state, writer);
    state->lines = current;
    return;
  }
  char* out = reserve_line(writer);
  whole_outcome outcome;
  std::size_t length = write_whole_face(line.face_text, conversion, planes, index, out, &outcome);
  // A standard line with --to standard is in the target layout, copied or rewritten in it.
  if (is_valve) {
    ++*(outcome.result == whole_unread ? &state->faces.unread : &state->faces.from_valve);
  } else {
    ++state->faces.already_in_target;
    state->faces.in_target_read |= outcome.result != whole_unread;
  }
  note_whole_outcome(outcome, line.number, state);
  if (!is_valve && outcome.result == whole_copied) {
    write_bytes(writer, line.bytes.data(), line.bytes.size());
    return;
  }
  commit_line(writer, out, length, line_end);
}

// Writes a line that take_brush_line took, after the marker rules have seen it, as they see every
// line the pass writes. No rule takes a face line without a quote, but one may end a hold there,
// or find that the hold would outgrow its room with this line: so no line of a run is written
// into a hold that has no room for it.
void write_taken_line(const run_line& line, const brush_planes* planes, std::size_t index,
                      std::string_view line_end, pass_state* state, line_writer* writer) {
  if (!markers_settled(state->markers)) {
    [[maybe_unused]] int taken = apply_marker_rules(
        &state->markers, map_line_of(line, is_valve_face(line.face_text)), line_end, writer);
    assert(!taken);
  }
  write_run_line(line, planes, index, line_end, state, writer);
}

void write_held_run(pass_state* state, std::string_view line_end, line_writer* writer) {
  brush_run* held = state->held;
  run_line lines[max_brush_faces];
  std::string_view texts[max_brush_faces];
  for (std::size_t i = 0; i < held->count; ++i) {
    std::string_view bytes(held->texts[i], held->lengths[i]);
    lines[i] = {bytes, held->line_end_lengths[i],
                bytes.substr(held->face_starts[i],
                             held->lengths[i] - held->face_starts[i] - held->line_end_lengths[i]),
                held->lines[i]};
    texts[i] = lines[i].face_text;
  }
  brush_planes planes;
  read_brush_planes(texts, held->count, &planes);
  for (std::size_t i = 0; i < held->count; ++i) {
    [[maybe_unused]] std::size_t before = writer->used;
    write_taken_line(lines[i], &planes, i, line_end, state, writer);
    assert(writer->file != nullptr ||
           writer->used - before <= held->lengths[i] + max_face_growth + line_end_room);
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
  ++state->lines;
  run_line taken = run_line_of(line, state->lines);
  if (state->run_outgrown) {
    write_taken_line(taken, nullptr, 0, line_end_text(reader), state, writer);
    return line_taken;
  }
  brush_run* held = state->held;
  if (held->count == 0) {
    held->start = reader->begin - taken.bytes.size();
  }
  std::memcpy(held->texts[held->count], taken.bytes.data(), taken.bytes.size());
  held->lengths[held->count] = taken.bytes.size();
  held->face_starts[held->count] = static_cast<std::size_t>(taken.face_text.data() - line.text);
  held->line_end_lengths[held->count] = line.line_end_length;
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

void write_lone_brush_line(const map_line& line, std::string_view line_end, pass_state* state,
                           line_writer* writer) {
  write_run_line(run_line_of(line, state->lines), nullptr, 0, line_end, state, writer);
}

int end_brush_run(line_reader* reader, pass_state* state, line_writer* writer, line_run run) {
  brush_run* held = state->held;
  if (held->count == 0) {
    return 1;
  }
  // The run's lines, each at most its own bytes and what a conversion adds, and room for the line
  // after them, which the loop's own test has counted: the last line's reservation of
  // output_buffer_size lies within it.
  std::size_t room = line_room;
  for (std::size_t i = 0; i < held->count; ++i) {
    room += held->lengths[i] + max_face_growth + line_end_room;
  }
  if (run == while_room && writer->capacity - writer->used < room) {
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
  // Only the first few: each counted line goes on with add_run_counts.
  add_first_lines(whole->off_lines, &whole->off_line_count, part.whole.off_lines,
                  part.whole.off_line_count, total->lines);
  whole->moved += part.whole.moved;
  add_first_lines(whole->moved_lines, &whole->moved_line_count, part.whole.moved_lines,
                  part.whole.moved_line_count, total->lines);
}
