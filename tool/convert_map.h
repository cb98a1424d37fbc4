// Converting a map file: what the driver asks for, and what the conversion returns.
//
// Without a target layout, face lines are converted by their own content, Valve 220 lines (those
// holding a "[") to the standard layout and every other face line to Valve 220, and the layout
// markers ("// Format:" comment, "mapversion" key) are rewritten by the layout of the input's
// first face line. With a target, the face lines already in it are copied as they are, the others
// converted, and the markers are the target's. Every other line is copied byte for byte. Memory
// stays fixed whatever the size of the map.
#pragma once

#include <cstddef>

#include "counted_lines.h"
#include "failure_reason.h"

// How a conversion ended. The pass over two streams ends in pass_completed, pass_read_failed,
// pass_write_failed or pass_out_of_memory; the others are the steps around it, on the files.
enum pass_status {
  pass_completed,
  pass_input_not_opened,
  pass_same_file,  // the output path names the input itself
  pass_read_failed,
  pass_output_not_opened,
  pass_write_failed,  // a write, the flush or the output's close
  pass_output_not_replaced,
  pass_out_of_memory,
};

// The layout a conversion writes.
enum target_layout {
  target_automatic,  // every face line into the other layout; the markers by the first face line
  target_valve220,   // standard face lines converted, Valve 220 ones copied as they are
  target_standard,   // Valve 220 face lines converted, standard ones copied as they are
};

// The pass's own threads: one worker per processor but the pass's own (convert_map_lines).
constexpr int workers_by_processors = -1;

// What the command line asks of a conversion beyond its two paths.
// Each has its default, so that a caller names only the options it sets:
// {.keep_alignment = 1, .target = target_standard}.
struct convert_options {
  int keep_alignment = 0;                   // faces keep their textures where they were
  target_layout target = target_automatic;  // the layout written (automatic: the other one)
  int whole_numbers = 0;  // standard lines written in whole numbers (whole_result)
  // When not null, every line that a note counts is added to its list here (counted_lines.h),
  // not only the first few that the result holds. The caller owns the lists.
  counted_lines* counted = nullptr;
  // The threads that convert face lines beside the pass's own: 0 converts line by line, as a
  // batch of maps does with a map on each processor.
  int workers = workers_by_processors;
};

// The notes name the line numbers of the first few faces they count.
constexpr std::size_t reported_line_count = 5;

// The face lines of a conversion that fit a line piece, by what became of them. Each face line is
// counted once in from_valve, from_standard, unread or already_in_target; a face line's layout is
// that of its own text (a "[" in it: Valve 220).
struct face_counts {
  unsigned long long from_valve;         // converted from Valve 220 to standard
  unsigned long long from_standard;      // converted from standard to Valve 220
  unsigned long long unread;             // not read in their layout, so written back unchanged
  unsigned long long already_in_target;  // in the target layout already: copied as they are
  // Of from_valve and from_standard, in a conversion without keep_alignment: the faces whose
  // written texture axes differ from those compilers take from the original line, so that their
  // texture now shows differently (face_texture_moves). 0 with keep_alignment, whose own report
  // covers it.
  unsigned long long texture_moved;
  // Of already_in_target: 1 when one of them reads as a face line of its layout, so that a text
  // whose lines only start like faces ("(see below)") counts as no map. Each copied line is read
  // only until one has.
  int in_target_read;
  // The line numbers of the first few of texture_moved, in order.
  unsigned long long moved_lines[reported_line_count] = {};
  std::size_t moved_line_count = 0;
};

// The faces of a conversion with keep_alignment that could not keep their texture exactly.
struct alignment_report {
  unsigned long long fitted;   // sheared, given the nearest standard fields
  unsigned long long invalid;  // no valid projection, converted as without the option
  unsigned long long lines[reported_line_count];  // the line numbers of the first few, in order
  std::size_t line_count;
};

// The standard lines of a conversion with whole_numbers whose texture, as a compiler that reads
// their points, offsets and rotation as whole numbers lays it, is more than half a texel off the
// original's somewhere on the face (whole_off), and those whose points had to leave the plane.
struct whole_number_report {
  unsigned long long off;
  double largest_error;                               // in texels, of the faces off
  unsigned long long off_lines[reported_line_count];  // the line numbers of the first few
  std::size_t off_line_count;
  unsigned long long moved;
  unsigned long long moved_lines[reported_line_count];
  std::size_t moved_line_count;
};

// What a conversion returns: how it ended and what it counted up to there.
struct pass_result {
  pass_status status;
  failure_reason reason;  // the system's reason of a failed open, read, write, close or replace
  face_counts faces;
  alignment_report alignment;
  whole_number_report whole;
  // The layout whose markers the output got, target_valve220 or target_standard: the target, or
  // without one the other of the input's first face line. target_automatic when the pass did not
  // run.
  target_layout layout_written;
  // The header's format name that has no counterpart in Valve 220, "Hexen2" or "Daikatana", kept
  // as it is over faces written in Valve 220; null when there is none (layout_markers).
  const char* kept_format;
};

// A result without counts: how a conversion ended before its pass counted anything.
inline pass_result pass_ended(pass_status status, failure_reason reason = 0) {
  return pass_result{.status = status,
                     .reason = reason,
                     .faces = {},
                     .alignment = {},
                     .whole = {},
                     .layout_written = target_automatic,
                     .kept_format = nullptr};
}

// "-" as a path: standard input as the input path, standard output as the output path. Any
// other spelling ("./-") names a file.
inline int names_standard_stream(const char* path) {
  return path[0] == '-' && path[1] == '\0';
}

// Converts the map at input_path, or stdin for "-", into a new file at output_path, which appears
// whole or not at all where it is a regular file or nothing yet (open_output_file), or into stdout
// for "-"; the standard streams carry the map in binary mode. Returns pass_completed when the
// whole input was converted and the output closed, else the failure, once it is on stderr:
// "Error opening files!" when either file cannot be opened, or the read, write, same-file or
// memory failure, then, but for memory, a line that names the path ("-" as "standard input" or
// "standard output") and the system's reason. The output is not touched when the input cannot be
// opened or read, or when both paths name one file. Nothing is printed after a completed
// conversion: its notes are the caller's (write_notes).
pass_result convert_map_file(const char* input_path, const char* output_path,
                             const convert_options& options = {});

// The same, but a failure is left to the caller to report, as a batch of maps converted at once
// reports each map's in the maps' order: report_map_failure prints what convert_map_file would
// have printed for the result.
pass_result convert_map_file_unreported(const char* input_path, const char* output_path,
                                        const convert_options& options);
void report_map_failure(const pass_result& result, const char* input_path, const char* output_path);
