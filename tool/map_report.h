// The report of --report: for each map converted, every face line that a note counts, in the
// form an editor selects them by (TrenchBroom's Edit > Select by Line Number takes a list of line
// numbers separated by commas or blanks):
//
//   == maps/e1m1.map
//   map220: 3 of 40 faces converted now show their texture differently (lines 12, 13, 20 of ...
//   12, 13, 20
//
// that is, a line "== " and the map's path as given, then each note that counts faces, as the
// notes on stderr word it, and on the next line all of its faces' line numbers in the input map,
// rising, separated by ", ". The report is written whole or not at all, as a map is.
#pragma once

#include <cstdio>

#include "convert_map.h"
#include "notes.h"
#include "output_file.h"

struct map_report {
  output_file output;
  int open;
  int out_of_memory;  // a map's lines were not all collected: the report is not written
  int write_failed;   // a write failed, for write_error: the report is not written
  failure_reason write_error;
};

// Opens the report at path. Returns 0, with *reason set, when it cannot be opened for writing.
int open_map_report(map_report* report, const char* path, failure_reason* reason);

// Adds a map converted with options: its result, and the lines the conversion collected; the
// notes worded for reader, as the notes beside them are (the page's, for its choices).
void add_map_to_report(map_report* report, const char* map_path, const pass_result& result,
                       const convert_options& options, const counted_lines& lines,
                       notes_reader reader = notes_for_command_line);

// Closes the report: with written 1 it takes its path's place, whole, unless a write failed.
// Returns pass_completed, or the failure (pass_write_failed, pass_output_not_replaced or
// pass_out_of_memory, *reason set for the first two).
pass_status close_map_report(map_report* report, int written, failure_reason* reason);

// "map220: cannot write the report 'r.txt': No space left on device" and the like, on stderr.
void report_report_failure(pass_status status, failure_reason reason, const char* path);

// Whether the report would take the place of a map that the conversion reads or writes, which
// its rename at the end would lose: begin with the report's path (find_report_target), ask for
// each map's input and output path (report_replaces), then end_report_target.
struct report_target {
  const char* path;
  std::FILE* existing;  // the file at the report's path, when there is one
};
report_target find_report_target(const char* path);

// 1 when map_path is the report's path as spelled, or names the file at the report's path (a
// link, another spelling). Standard streams ("-") are never the report.
int report_replaces(const report_target& target, const char* map_path);
void end_report_target(report_target* target);

// "map220: the report 'maps/e1m1.map' would take the place of the map 'maps/e1m1.map': nothing
// converted", on stderr.
void report_replacing_map(const char* report_path, const char* map_path);

// "map220: --report needs a file: the report does not go to standard output", on stderr, for
// "-" as the report's path; 1 when the path is one.
int refuse_report_to_stream(const char* path);
