// A brush's face lines held together, with whole_numbers: the pass's brush runs.
#pragma once

#include <cstddef>
#include <string_view>

#include "line_stream.h"
#include "map_pass.h"
#include "whole_numbers.h"

// A run of consecutive face lines that fit a piece, a brush's faces, is held until a line ends
// it: a line that is no face line, one that holds a quote (a marker rule may take it) or one
// longer than a piece. Then the run's planes give each face its polygon (read_brush_planes), and
// its lines are written in order, each once the marker rules have seen it (no rule takes such a
// line, but a hold may end there, or outgrow its room), as write_whole_face makes it (a standard
// line that is whole already copied as it stands, own line end and all) or, for a line that whole
// numbers leave to another conversion, as write_face_line does. A run of more than max_brush_faces
// lines is written when the hold is full; its later lines go alone, without a polygon. Lines are
// counted and noted by their own line numbers.
struct brush_run {
  char texts[max_brush_faces][line_buffer_size];  // the lines, each with its own line end
  std::size_t lengths[max_brush_faces];
  std::size_t face_starts[max_brush_faces];  // where the face text begins, at its "("
  std::size_t line_end_lengths[max_brush_faces];
  unsigned long long lines[max_brush_faces];
  std::size_t count;
  std::size_t start;  // the reader's offset of the run's first line
};

// What take_brush_line did with a line.
enum brush_step {
  line_taken,      // a face line held, or written when the run has outgrown the hold
  line_after_run,  // the run is written, or there was none: the line goes on through the pass
  run_left,        // a writer without a file lacks the room for the run: the reader and the
                   // state are back at the run's first line, which is left with the rest
};

// Called with each line next_line hands out, before anything else is done with it, when the
// state holds a run (state->held).
brush_step take_brush_line(line_reader* reader, const map_line& line, pass_state* state,
                           line_writer* writer, line_run run);

// Writes a face line that a run may not hold (one with a quote that no marker rule took) as a run
// of its own, without a polygon.
void write_lone_brush_line(const map_line& line, std::string_view line_end, pass_state* state,
                           line_writer* writer);

// Writes the run held, at the end of a run of the loop; returns 0 when it was left instead, as
// take_brush_line leaves it.
int end_brush_run(line_reader* reader, pass_state* state, line_writer* writer, line_run run);

// The threaded pass cuts its blocks where no run is cut in two: before the face lines that end
// bytes (a block of whole lines, cut after a line feed), which may go on in the next block.
// Returns the new cut, 0 when every line of bytes is a face line that may join a run.
std::size_t cut_before_brush_run(const char* bytes, std::size_t cut);

// Adds the whole-number report of part to total's, as add_run_counts adds the rest, before it
// moves total's line count on.
void add_whole_counts(pass_state* total, const pass_state& part);

// The least block of a threaded pass with whole_numbers: more than max_brush_faces line pieces,
// so that a block of face lines that all belong to one run holds the run's whole hold, and the
// cut after its last line, which the next block begins inside the outgrown run, cuts only lines
// that go alone.
constexpr std::size_t brush_run_block_size = (max_brush_faces + 2) * line_buffer_size;
