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

// Converts the map at input_path into a new file at output_path, which appears whole or not at
// all where it is a regular file or nothing yet (open_output_file). Returns 1 when the whole input
// was converted and the output closed, else 0 after the failure on stderr: "Error opening
// files!" when either file cannot be opened, or the read, write or same-file failure, then a line
// that names the path and the system's reason. The output is not touched when the input cannot be
// opened or read, or when both paths name one file.
int convert_map_file(const char* input_path, const char* output_path);

// Converts the map read from input into output (flushed, not closed). Prints nothing.
pass_status convert_map_stream(std::FILE* input, std::FILE* output);

// The same in two steps, so that a failure at the input's first read is known before the output
// is opened: begin_map_input reads the input's head to decide its layout, returning
// pass_completed or the failure, and convert_map_lines runs the pass. Either way end_map_input
// releases the input's buffer.
struct map_input {
  line_reader reader;
  int input_is_valve;
};
pass_status begin_map_input(map_input* input, std::FILE* file);
pass_status convert_map_lines(map_input* input, std::FILE* output);
void end_map_input(map_input* input);

// How convert_map_lines shares its work: the face lines go to worker threads in batches of
// batch_size bytes, or, with no workers, are converted line by line. The output is the same.
// convert_map_lines takes one worker per processor but the pass's own, up to three. After a
// write failure, errno holds its reason; after a read failure, input->reader.error_number.
struct pass_threads {
  std::size_t workers;
  std::size_t batch_size;
};
constexpr std::size_t default_batch_size = 32 * 1024;
pass_status convert_map_lines_with(map_input* input, std::FILE* output, pass_threads threads);

// Writes the conversion of a face text and line_end after it: valve_face_to_standard when
// is_valve (is_valve_face of the text), else standard_face_to_valve.
void write_face_line(std::string_view face_text, int is_valve, std::string_view line_end,
                     line_writer* writer);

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

// The pass's loop: converts the lines of reader into writer, to the end of the input, or until
// the first worldspawn line has been through the marker rules, or while a writer without a file
// has room for the next line (the reader is then left at that line).
enum line_run { to_the_end, until_markers_settle, while_room };
void convert_lines(line_reader* reader, layout_markers* markers, line_writer* writer, line_run run);
