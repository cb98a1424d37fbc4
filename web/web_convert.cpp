// The page's entry into the tool: one conversion of a map that the page's worker has put into
// the browser build's file system, through the same convert_map_file that the tool's main calls.
// Notes go to stderr, which the worker collects line by line, worded for the page's choices.
// Every line that a note counts goes into a file of the same file system, in the form of the
// command line's --report (map_report.h) with the notes worded as on stderr: the worker pairs
// each note with its line numbers there, for the page to copy, and removes the file.
#include <cstdio>

#include "convert_map.h"
#include "counted_lines.h"
#include "map_report.h"
#include "notes.h"

namespace {

// The page's choices, as map220.convert takes them.
enum page_target { page_automatic = 0, page_valve220 = 1, page_standard = 2 };
struct page_choices {
  int keep_alignment;
  int target;  // a page_target
  int whole_numbers;
};

// The one place where the page's choices become the tool's options.
convert_options read_page_choices(const page_choices& choices) {
  convert_options options{};
  options.keep_alignment = choices.keep_alignment;
  options.target = choices.target == page_valve220   ? target_valve220
                   : choices.target == page_standard ? target_standard
                                                     : target_automatic;
  options.whole_numbers = choices.whole_numbers;
  return options;
}

}  // namespace

// What the worker calls. Returns the layout the output is in (page_valve220 or
// page_standard) after a completed conversion, 0 after a failure; the notes, or the failure, are
// on stderr in each case. After a completed conversion lists_path holds the report of the lines
// the notes count, unless it could not be written, which is then the last note. The lines are
// collected for this map only and freed before it returns.
extern "C" int web_convert(const char* input_path, const char* output_path, const char* lists_path,
                           int keep_alignment, int target, int whole_numbers) {
  convert_options options = read_page_choices(page_choices{
      .keep_alignment = keep_alignment, .target = target, .whole_numbers = whole_numbers});
  map_report report;
  failure_reason reason = 0;
  int lists_open = open_map_report(&report, lists_path, &reason);
  counted_lines lines{};
  options.counted = &lines;
  pass_result result = convert_map_file(input_path, output_path, options);
  int converted = result.status == pass_completed;
  if (converted && lists_open) {
    add_map_to_report(&report, input_path, result, options, lines, notes_for_page);
  }
  free_counted_lines(&lines);
  pass_status lists_written =
      lists_open ? close_map_report(&report, converted, &reason) : pass_output_not_opened;
  if (!converted) {
    return 0;
  }
  int output_target = result.layout_written == target_standard ? page_standard : page_valve220;
  char notes[notes_text_size];
  if (write_notes(result, options, notes, sizeof notes, notes_for_page) > 0) {
    (void)std::fputs(notes, stderr);
  }
  if (lists_written != pass_completed) {
    report_report_failure(lists_written, reason, lists_path);
  }
  return output_target;
}
