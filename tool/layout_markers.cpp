// The layout markers: which layout the input is in, and the three rules that give the output
// the markers of the other one.
#include <string_view>

#include "map_pass.h"

namespace {

constexpr std::string_view worldspawn_text = "\"classname\" \"worldspawn\"";
constexpr std::string_view mapversion_text = "\"mapversion\"";
constexpr std::string_view format_text = "// Format:";

// Both keys begin with a quote: a line without one, such as every face line of most maps, holds
// neither, and is not looked through.
int contains_key(const map_line& line, std::string_view key) {
  return line.holds_quote &&
         std::string_view(line.text, line.length).find(key) != std::string_view::npos;
}

int starts_with_format(const map_line& line) {
  return line.length >= format_text.size() && line.text[0] == '/' &&
         std::string_view(line.text, format_text.size()) == format_text;
}

}  // namespace

int detect_valve_format(line_reader* reader) {
  hold_head(reader);
  int input_is_valve = 0;
  map_line line;
  while (next_line(reader, &line)) {
    if (!line.fits) {
      pass_long_line(reader, nullptr);
      continue;
    }
    std::string_view face_text = find_face_text(line);
    if (!face_text.empty()) {
      input_is_valve = line.holds_bracket;  // is_valve_face(face_text): "[" in the line
      break;
    }
  }
  if (!reader->failed && !rewind_line_reader(reader)) {
    note_read_failure(reader);
  }
  return input_is_valve;
}

int apply_marker_rules(layout_markers* markers, const map_line& line, std::string_view line_end,
                       line_writer* writer) {
  if (markers->worldspawn_seen && markers->input_is_valve && contains_key(line, mapversion_text)) {
    return 1;  // dropped: a standard map has no "mapversion" key
  }
  if (contains_key(line, worldspawn_text)) {
    write_bytes(writer, line.text, line.length + line.line_end_length);
    if (!markers->input_is_valve && !markers->mapversion_written) {
      if (line.line_end_length == 0) {
        write_text(writer, line_end);  // the last line: the key must not join it
      }
      write_text(writer, "\"mapversion\" \"220\"");
      write_text(writer, line_end);
      markers->mapversion_written = 1;
    }
    markers->worldspawn_seen = 1;
    return 1;
  }
  if (starts_with_format(line)) {
    write_text(writer, markers->input_is_valve ? "// Format: Quake2" : "// Format: Quake2 (Valve)");
    write_text(writer, line_end);
    return 1;
  }
  return 0;
}
