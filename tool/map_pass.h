// The conversion pass: a map streamed line by line from one stream into another, and the pieces
// it is made of. convert_map_file opens the files around it; the tests and the fuzz target drive
// the pass itself.
//
// Each line goes through the marker rules first, then the face test, then the plain copy. A line
// longer than a line piece is passed on whole. Nothing here prints: the pass returns its result.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "convert_map.h"
#include "face_line.h"
#include "layout_markers.h"
#include "line_stream.h"

// The pass hands a conversion a face text of at most one line piece.
static_assert(max_face_text == max_piece_length, "a face text is what is left of a line piece");

// Converts the map read from input into output (flushed, not closed). The result's reason is
// that of the failed read or write; its counts are those of the lines converted before a failure.
pass_result convert_map_stream(std::FILE* input, std::FILE* output,
                               const convert_options& options = {});

// The same in two steps, so that a failure at the input's first read is known before the output
// is opened: begin_map_input reads the input's head to decide its layout, returning
// pass_completed or the failure, and convert_map_lines runs the pass. Either way end_map_input
// releases the input's buffer.
struct map_input {
  line_reader reader;
  int input_is_valve;
};
pass_result begin_map_input(map_input* input, std::FILE* file);
pass_result convert_map_lines(map_input* input, std::FILE* output, const convert_options& options);
void end_map_input(map_input* input);

// How convert_map_lines shares its work: the face lines go to worker threads in batches of
// batch_size bytes, or, with no workers, are converted line by line. The output and the counts
// are the same. convert_map_lines takes one worker per processor but the pass's own, up to
// max_batch_workers. Blocks of 160 KiB keep the hand-overs, the waking of workers and the system
// calls of each block few beside the copying of its bytes, while a dozen of them stay within the
// memory the tool takes.
struct pass_threads {
  std::size_t workers;
  std::size_t batch_size;
};
constexpr std::size_t default_batch_size = std::size_t{160} * 1024;
pass_result convert_map_lines_with(map_input* input, std::FILE* output, pass_threads threads,
                                   const convert_options& options = {});

// 1 when the face text holds a "[" anywhere: a face line in the Valve 220 layout.
int is_valve_face(std::string_view face_text);

// The face text of a line whose first byte that is not white space is "(": the line from that
// "(" on. Empty for any other line.
std::string_view find_face_text(const map_line& line);

struct brush_run;

// The most a line of a piece can become in the output: a face line's conversion and its line end,
// or a line with the key and line ends the worldspawn rule writes after it.
constexpr std::size_t line_room = output_buffer_size + line_buffer_size;

// The most a face line grows by in any conversion: its texture name, its trailing part and the
// numbers copied as written are bytes of its own text; each of the at most 21 numbers written
// anew takes at most max_shortest_text, with at most max_template_bytes around them. A converted
// line takes at most its own bytes, this, and line_end_room for a line end it did not have.
constexpr std::size_t max_face_growth = 21 * max_shortest_text + max_template_bytes;

// Room for a converted line at the writer's end, and the line given it: length bytes written
// there, then line_end, which goes where the conversion put its terminating zero, as a copy of
// two bytes whatever its length.
constexpr std::size_t line_end_room = 2;
inline char* reserve_line(line_writer* writer) {
  return reserve_bytes(writer, output_buffer_size + line_end_room);
}
inline void commit_line(line_writer* writer, char* out, std::size_t length,
                        std::string_view line_end) {
  std::memcpy(out + length, line_end.data(), line_end_room);
  commit_bytes(writer, length + line_end.size());
}

// What a run of the pass's loop works with and counts, besides its reader and writer.
struct pass_state {
  layout_markers markers;
  convert_options options;
  unsigned long long lines;    // the lines taken so far: the number of the last one
  face_counts faces;           // the face lines converted or written back
  alignment_report alignment;  // its line numbers count from the first line of the run
  whole_number_report whole;   // the same
  // With whole_numbers: where the run's face lines are held (empty between runs), and whether
  // the run they belong to outgrew it, so that its later lines go alone. Null without.
  brush_run* held;
  int run_outgrown;
  // Where every counted line goes, numbered as the reports' are (convert_options::counted), or
  // null.
  counted_lines* counted = nullptr;
};

// Writes a line that no marker rule took: a face line converted by write_face_line, or copied as
// it is when it is in the target layout already (counted in already_in_target when it reads in
// that layout, reads_as_face, else as unread); any other line copied.
void write_unmarked_line(const map_line& line, std::string_view line_end, pass_state* state,
                         line_writer* writer);

// Writes the conversion of a face text and line_end after it: valve_face_to_standard when
// is_valve (is_valve_face of the text), else standard_face_to_valve, or the conversions that
// keep the alignment when the options ask for it. The face is counted in the state by its
// layout, or as unread when it comes back unchanged, and, without keep_alignment, as moved when
// its texture shows differently (face_texture_moves); a face that cannot keep its alignment is
// noted in the state's report as the state's current line.
void write_face_line(std::string_view face_text, int is_valve, std::string_view line_end,
                     pass_state* state, line_writer* writer);

// Counts a face whose conversion kept its alignment with result in the state's report, and notes
// it as line when it could not keep it exactly (alignment_fitted, alignment_invalid).
void note_alignment_result(alignment_result result, unsigned long long line, pass_state* state);

// Counts a face converted at line whose texture now shows differently, and notes it.
void note_texture_moved(unsigned long long line, pass_state* state);

// Notes line in a report's first few, lines holding count of them, and in the state's list of
// every counted line of that note, when it has them.
void note_counted_line(unsigned long long* lines, std::size_t* count, counted_note note,
                       unsigned long long line, pass_state* state);

// Adds a report's first few lines of a later run, part_lines holding part_count of them, to those
// of the whole's, each moved on by offset, while the whole has fewer than reported_line_count.
void add_first_lines(unsigned long long* lines, std::size_t* count,
                     const unsigned long long* part_lines, std::size_t part_count,
                     unsigned long long offset);

// Adds what a run over a later stretch of the input counted, part, to the whole's, total: its
// lines, its faces, and its report and counted lines, whose line numbers count from 1 at the line
// after the last one total has taken.
void add_run_counts(pass_state* total, const pass_state& part);

// The pass's loop: converts the lines of reader into writer, to the end of the input, or until
// the markers settle (markers_settled), or while a writer without a file
// has room for the next line (the reader is then left at that line).
enum line_run { to_the_end, until_markers_settle, while_room };
void convert_lines(line_reader* reader, pass_state* state, line_writer* writer, line_run run);
