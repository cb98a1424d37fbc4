// The conversion pass: a map file streamed line by line into the other layout.
//
// Face lines are converted by their own content, Valve 220 lines (those holding a "[") to the
// standard layout and every other face line to Valve 220; the layout markers ("// Format:"
// comment, "mapversion" key) are rewritten by the layout of the input's first face line; every
// other line is copied byte for byte. Memory stays fixed whatever the size of the map.
#pragma once

#include <cstdio>
#include <string_view>

#include "line_stream.h"

enum pass_status {
  pass_completed,
  pass_read_failed,
  pass_write_failed,
  pass_out_of_memory,
};

// What the command line asks of a conversion beyond its two paths.
struct convert_options {
  int keep_alignment;  // faces keep their textures where they were (alignment_result)
};

// The faces of a conversion with keep_alignment that could not keep their texture exactly.
constexpr std::size_t reported_line_count = 5;
struct alignment_report {
  unsigned long long fitted;   // sheared, given the nearest standard fields
  unsigned long long invalid;  // no valid projection, converted as without the option
  unsigned long long lines[reported_line_count];  // the line numbers of the first few, in order
  std::size_t line_count;
};

// Converts the map at input_path into a new file at output_path, which appears whole or not at
// all where it is a regular file or nothing yet (open_output_file). Returns 1 when the whole input
// was converted and the output closed, else 0 after the failure on stderr: "Error opening
// files!" when either file cannot be opened, or the read, write or same-file failure, then a line
// that names the path and the system's reason. The output is not touched when the input cannot be
// opened or read, or when both paths name one file. After a conversion with keep_alignment in
// which faces could not keep their texture exactly, one line on stderr says how many and where;
// the conversion still counts as complete.
int convert_map_file(const char* input_path, const char* output_path,
                     const convert_options& options = {});

// Converts the map read from input into output (flushed, not closed). Prints nothing; *report,
// when given, gets the faces that could not keep their alignment.
pass_status convert_map_stream(std::FILE* input, std::FILE* output,
                               const convert_options& options = {}, alignment_report* report = {});

// The same in two steps, so that a failure at the input's first read is known before the output
// is opened: begin_map_input reads the input's head to decide its layout, returning
// pass_completed or the failure, and convert_map_lines runs the pass. Either way end_map_input
// releases the input's buffer.
struct map_input {
  line_reader reader;
  int input_is_valve;
};
pass_status begin_map_input(map_input* input, std::FILE* file);
pass_status convert_map_lines(map_input* input, std::FILE* output, const convert_options& options,
                              alignment_report* report);
void end_map_input(map_input* input);

// How convert_map_lines shares its work: the face lines go to worker threads in batches of
// batch_size bytes, or, with no workers, are converted line by line. The output is the same.
// convert_map_lines takes one worker per processor but the pass's own, up to five. After a
// write failure, errno holds its reason; after a read failure, input->reader.error_number.
struct pass_threads {
  std::size_t workers;
  std::size_t batch_size;
};
constexpr std::size_t default_batch_size = 64 * 1024;
pass_status convert_map_lines_with(map_input* input, std::FILE* output, pass_threads threads,
                                   const convert_options& options = {},
                                   alignment_report* report = {});

// 1 when the face text holds a "[" anywhere: a face line in the Valve 220 layout.
int is_valve_face(std::string_view face_text);

// The face text of a line whose first byte that is not white space is "(": the line from that
// "(" on. Empty for any other line.
std::string_view find_face_text(const map_line& line);

// Reads the input up to its first face line and returns 1 when that line is in the Valve 220
// layout, 0 otherwise (also for an input without face lines). The reader is left where it began.
int detect_valve_format(line_reader* reader);

// The marker rules, ahead of the face test: the drop, worldspawn and format rules, in this
// order. Each run of the pass starts from layout_markers{input_is_valve, 0, 0}.
struct layout_markers {
  int input_is_valve;
  int worldspawn_seen;
  int mapversion_written;
};

// Returns 1 when a rule took the line and wrote what replaces it (perhaps nothing), else 0.
int apply_marker_rules(layout_markers* markers, const map_line& line, std::string_view line_end,
                       line_writer* writer);

// What a run of the pass's loop works with and gathers, besides its reader and writer.
struct pass_state {
  layout_markers markers;
  convert_options options;
  unsigned long long lines;  // the lines taken so far: the number of the last one
  alignment_report report;   // its line numbers count from the first line of the run
};

// Writes the conversion of a face text and line_end after it: valve_face_to_standard when
// is_valve (is_valve_face of the text), else standard_face_to_valve, or the conversions that
// keep the alignment when the options ask for it; a face that cannot keep it is noted in the
// state's report as the state's current line.
void write_face_line(std::string_view face_text, int is_valve, std::string_view line_end,
                     pass_state* state, line_writer* writer);

// Adds part, a report whose line numbers count from 1 at line first_line of the whole, to total.
void add_alignment_report(alignment_report* total, const alignment_report& part,
                          unsigned long long first_line);

// The pass's loop: converts the lines of reader into writer, to the end of the input, or until
// the first worldspawn line has been through the marker rules, or while a writer without a file
// has room for the next line (the reader is then left at that line).
enum line_run { to_the_end, until_markers_settle, while_room };
void convert_lines(line_reader* reader, pass_state* state, line_writer* writer, line_run run);
