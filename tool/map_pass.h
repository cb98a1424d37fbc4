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
#include "line_stream.h"
#include "whole_numbers.h"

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
constexpr std::size_t default_batch_size = 160 * 1024;
pass_result convert_map_lines_with(map_input* input, std::FILE* output, pass_threads threads,
                                   const convert_options& options = {});

// 1 when the face text holds a "[" anywhere: a face line in the Valve 220 layout.
int is_valve_face(std::string_view face_text);

// The face text of a line whose first byte that is not white space is "(": the line from that
// "(" on. Empty for any other line.
std::string_view find_face_text(const map_line& line);

// Reads the input up to its first face line and returns 1 when that line is in the Valve 220
// layout, 0 otherwise (also for an input without face lines). The reader is left where it began.
int detect_valve_format(line_reader* reader);

// The marker rules, ahead of the face test: the drop, worldspawn and format rules, in this
// order, and the holds that find the world entity's "mapversion" lines on either side of its
// classname line.
//
// The output's layout is the target's, or, without one, the other of the input's. Going to
// standard, a line holding "\"mapversion\"" after the first worldspawn line is dropped, and so
// is one after the last lone "{" line before it; going to Valve 220 with the target named, the
// world entity keeps its first "mapversion" key line, with the value 220, and loses the others,
// or gets "\"mapversion\" \"220\"" after its classname line when it has none. Without a target,
// a standard input's first worldspawn line is always followed by that line.
//
// Both holds keep the output of the lines since they began in the writer's buffer, where the
// rules settle them: one from a "mapversion" line before the first worldspawn line, up to that
// line (the world entity's) or a lone "{" (another entity's, kept); one from the first
// worldspawn line up to the first line after it that is not a key line (one whose first byte that
// is not white space is a quote), going to Valve 220 with the target named. A hold that would
// outgrow hold_room, or that meets a line longer than a piece, ends there: the first keeps its
// "mapversion" lines as they are, the second writes the inserted line at once and drops the
// "mapversion" key lines that follow in the world entity's keys.
constexpr std::size_t hold_room = 16 * 1024;
constexpr std::size_t max_held_lines = 4;  // the "mapversion" lines one hold keeps track of

enum marker_hold {
  hold_none,
  hold_before_world,  // from a "mapversion" line before the first worldspawn line
  hold_world_keys,    // the world entity's key lines after its classname line, none a mapversion
  world_keys_left,    // the rest of those key lines, once the world has its mapversion line
};

// A "mapversion" line of the held output: its offset from the hold's start and its length, line
// end included, and where its value stands in it (a key line going to Valve 220).
struct held_line {
  std::size_t offset;
  std::size_t length;
  std::size_t value_offset;
  std::size_t value_length;
};

struct layout_markers {
  int input_is_valve;
  target_layout target;
  int output_is_valve;  // the markers written are those of Valve 220
  int worldspawn_seen;
  int mapversion_written;  // the world entity's "mapversion" line is in the output
  marker_hold hold;
  std::size_t hold_start;  // where the held output begins in the writer's buffer
  held_line held[max_held_lines];
  std::size_t held_count;
  // The last held line is a face line whose conversion the pass is writing after the held output:
  // its length is known at the next line.
  int held_face_open;
  // Before the first worldspawn line: the lone "{" lines less the lone "}" lines so far. A
  // "mapversion" line is held only at 1, among an entity's keys (not before any entity, nor in a
  // brush).
  int entity_depth;
  int after_game_line;  // the line before was a "// Game:" line: a format line now names a game's
  // The first format name copied as it is, "Hexen2" or "Daikatana", in a map whose faces are
  // written in Valve 220, which editors do not read under it; null when there is none.
  const char* kept_format;
};

// The markers' state at the start of a pass.
layout_markers start_markers(int input_is_valve, target_layout target);

// Returns 1 when a rule took the line and wrote what replaces it (perhaps nothing), else 0; the
// line is then written as the face test and the plain copy make it, into the same writer.
int apply_marker_rules(layout_markers* markers, const map_line& line, std::string_view line_end,
                       line_writer* writer);

// Ends a hold before a line that does not fit a piece, and at the end of the input, by the rule of
// a hold that would outgrow its room.
void end_marker_hold(layout_markers* markers, std::string_view line_end, line_writer* writer);

// 1 once the first worldspawn line and the holds are behind: from there what the rules do to a
// line no longer depends on the lines before it.
inline int markers_settled(const layout_markers& markers) {
  return markers.worldspawn_seen && markers.hold == hold_none && !markers.after_game_line;
}

// 1 for a line that no marker rule takes and that leaves the markers as they are, once they have
// settled: one without a quote (each key rule looks for one) that does not start with the "/" of
// "// Format:". Most lines of a map, which the pass then need not hand to apply_marker_rules.
inline int no_marker_rule_takes(const layout_markers& markers, const map_line& line) {
  return markers_settled(markers) && !line.holds_quote && (line.length == 0 || line.text[0] != '/');
}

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

// Counts a face whose conversion kept its alignment with result in report, and notes it as line
// when it could not keep it exactly (alignment_fitted, alignment_invalid).
void note_alignment_result(alignment_result result, unsigned long long line,
                           alignment_report* report);

// Adds what a run over a later stretch of the input counted, part, to the whole's, total: its
// lines, its faces, and its report, whose line numbers count from 1 at the line after the last
// one total has taken.
void add_run_counts(pass_state* total, const pass_state& part);

// The pass's loop: converts the lines of reader into writer, to the end of the input, or until
// the markers settle (markers_settled), or while a writer without a file
// has room for the next line (the reader is then left at that line).
enum line_run { to_the_end, until_markers_settle, while_room };
void convert_lines(line_reader* reader, pass_state* state, line_writer* writer, line_run run);

// ---- A brush's face lines held together, with whole_numbers
//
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
