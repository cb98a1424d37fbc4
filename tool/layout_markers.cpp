// The layout markers: which layout the input is in, and the rules that give the output the
// markers of the layout it is written in.
#include "layout_markers.h"

#include <cassert>
#include <cstring>
#include <string_view>

#include "face_line.h"
#include "format_names.h"
#include "map_pass.h"

namespace {

constexpr std::string_view worldspawn_text = "\"classname\" \"worldspawn\"";
constexpr std::string_view mapversion_text = "\"mapversion\"";
constexpr std::string_view format_text = "// Format:";
constexpr std::string_view valve_mapversion = "\"mapversion\" \"220\"";
constexpr std::string_view valve_version = "220";

// The most one line adds to a hold's output is line_room. The most settling a hold adds to it: the
// inserted line and its line end, or a value made 220.
constexpr std::size_t settle_room = 32;
static_assert(line_room + settle_room < hold_room);

std::size_t skip_white(std::string_view text, std::size_t i) {
  while (i < text.size() && is_white(text[i])) {
    ++i;
  }
  return i;
}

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

// A key line: its first byte that is not white space is a quote, as in "\"sky\" \"sr\"".
int is_key_line(const map_line& line) {
  if (!line.holds_quote) {
    return 0;
  }
  std::string_view text(line.text, line.length);
  std::size_t i = skip_white(text, 0);
  return i < text.size() && text[i] == '"';
}

// A "mapversion" key line, "\"mapversion\" \"510\"" (blanks around and between allowed): returns
// 1 and sets the offset and length of its value, 510, in the line; else 0.
int find_mapversion_value(const map_line& line, held_line* held) {
  if (!line.holds_quote) {
    return 0;
  }
  std::string_view text(line.text, line.length);
  std::size_t i = skip_white(text, 0);
  if (text.substr(i, mapversion_text.size()) != mapversion_text) {
    return 0;
  }
  i = skip_white(text, i + mapversion_text.size());
  if (i == text.size() || text[i] != '"') {
    return 0;
  }
  std::size_t close = text.find('"', i + 1);
  if (close == std::string_view::npos) {
    return 0;
  }
  held->value_offset = i + 1;
  held->value_length = close - i - 1;
  return 1;
}

// A line of one brace, blanks around it allowed: a lone "{" starts an entity (or a brush), a
// lone "}" ends it.
int is_lone(const map_line& line, char brace) {
  std::string_view text(line.text, line.length);
  std::size_t i = skip_white(text, 0);
  return i < text.size() && text[i] == brace && skip_white(text, i + 1) == text.size();
}

// The lines that the world entity's rules take for its "mapversion" lines: going to standard
// every line holding the key, going to Valve 220 with the target named its key lines. Without a
// target, a standard input's are copied like any line.
int is_mapversion_line(const layout_markers& markers, const map_line& line, held_line* held) {
  if (!markers.output_is_valve) {
    return contains_key(line, mapversion_text);
  }
  return markers.target == target_valve220 && find_mapversion_value(line, held);
}

// A "mapversion" key line with its value replaced by 220, everything else as it is.
void write_as_valve_mapversion(const map_line& line, const held_line& held, line_writer* writer) {
  write_bytes(writer, line.text, held.value_offset);
  write_text(writer, valve_version);
  std::size_t rest = held.value_offset + held.value_length;
  write_bytes(writer, line.text + rest, line.length + line.line_end_length - rest);
}

// From here the output of each line stays in the writer's buffer until the hold settles: the
// buffer is handed over first when less than hold_room is left in it.
void begin_hold(layout_markers* markers, marker_hold hold, line_writer* writer) {
  assert(writer->file != nullptr && writer->capacity >= hold_room);
  (void)reserve_bytes(writer, hold_room);
  markers->hold = hold;
  markers->hold_start = writer->used;
  markers->held_count = 0;
}

// 1 when the held output may take one more line and still be settled within hold_room.
int hold_has_room(const layout_markers& markers, const line_writer& writer) {
  return writer.used - markers.hold_start + line_room + settle_room <= hold_room;
}

// Replaces size bytes of the held output at offset by text.
void replace_held(const layout_markers& markers, std::size_t offset, std::size_t size,
                  std::string_view text, line_writer* writer) {
  char* at = writer->data + markers.hold_start + offset;
  std::size_t after = writer->used - markers.hold_start - offset - size;
  std::memmove(at + text.size(), at + size, after);
  if (!text.empty()) {
    std::memcpy(at, text.data(), text.size());  // an empty view may hold no pointer
  }
  writer->used = writer->used - size + text.size();
}

// The held "mapversion" lines are the world entity's: going to standard each one goes, going to
// Valve 220 the first one stays, with the value 220. From the last to the first, so that the
// offsets of those before stay right.
void settle_in_world(layout_markers* markers, line_writer* writer) {
  for (std::size_t i = markers->held_count; i-- > 0;) {
    const held_line& held = markers->held[i];
    if (i == 0 && markers->output_is_valve) {
      replace_held(*markers, held.offset + held.value_offset, held.value_length, valve_version,
                   writer);
      markers->mapversion_written = 1;
    } else {
      replace_held(*markers, held.offset, held.length, {}, writer);
    }
  }
  markers->hold = hold_none;
}

// "\"mapversion\" \"220\"" where the hold began, right after the world entity's classname line.
void insert_held_mapversion(layout_markers* markers, std::string_view line_end,
                            line_writer* writer) {
  replace_held(*markers, 0, 0, line_end, writer);
  replace_held(*markers, 0, 0, valve_mapversion, writer);
  markers->mapversion_written = 1;
}

// A "mapversion" line among an entity's keys before the first worldspawn line, held until it is
// known whose it is. A face line is held as the pass writes it, converted: when it is not the
// world's, it stays so, like any face line. Returns 1 when the line was written here, 0 for a
// face line, which the pass writes.
int hold_mapversion_line(layout_markers* markers, const map_line& line, const held_line& value,
                         line_writer* writer) {
  if (markers->hold == hold_before_world && markers->held_count == max_held_lines) {
    markers->hold = hold_none;  // too many to tell: those held are kept as they are
  }
  if (markers->hold == hold_none) {
    begin_hold(markers, hold_before_world, writer);
  }
  held_line held = value;
  held.offset = writer->used - markers->hold_start;
  held.length = line.length + line.line_end_length;
  markers->held[markers->held_count++] = held;
  if (!find_face_text(line).empty()) {
    markers->held_face_open = 1;
    return 0;
  }
  write_bytes(writer, line.text, held.length);
  return 1;
}

// The length of a held face line, once the pass has written it: all of the output since.
void close_held_face(layout_markers* markers, const line_writer& writer) {
  if (markers->held_face_open) {
    held_line* held = &markers->held[markers->held_count - 1];
    held->length = writer.used - markers->hold_start - held->offset;
    markers->held_face_open = 0;
  }
}

// Before the first worldspawn line, the entities and brushes that lone braces open and close.
void count_entity_braces(layout_markers* markers, const map_line& line) {
  if (is_lone(line, '{')) {
    ++markers->entity_depth;
  } else if (is_lone(line, '}') && markers->entity_depth > 0) {
    --markers->entity_depth;
  }
}

// The format line after a game line: the name of the game's own format in the layout written,
// Quake 2's names as without a game line, a name without a counterpart copied as it is.
void write_format_line(layout_markers* markers, const map_line& line, int after_game_line,
                       std::string_view line_end, line_writer* writer) {
  game_format format{format_as_ever, nullptr};
  if (after_game_line) {
    std::string_view text(line.text, line.length);
    format = find_game_format(text.substr(format_text.size()), markers->output_is_valve);
  }
  if (format.step == format_kept) {
    write_bytes(writer, line.text, line.length + line.line_end_length);
    if (markers->output_is_valve && markers->kept_format == nullptr) {
      markers->kept_format = format.name;
    }
    return;
  }
  if (format.step == format_renamed) {
    write_text(writer, "// Format: ");
    write_text(writer, format.name);
  } else {
    write_text(writer,
               markers->output_is_valve ? "// Format: Quake2 (Valve)" : "// Format: Quake2");
  }
  write_text(writer, line_end);
}

// The first worldspawn line: what follows it. Without a target a standard input gets the
// inserted line at once; going to Valve 220 with the target named, the key lines after it are
// held unless the world entity has its line already.
void follow_first_worldspawn(layout_markers* markers, const map_line& line,
                             std::string_view line_end, line_writer* writer) {
  int inserts_at_once = markers->target == target_automatic && !markers->input_is_valve;
  if (markers->target == target_valve220 && !markers->mapversion_written) {
    if (line.line_end_length != 0) {
      begin_hold(markers, hold_world_keys, writer);
      return;
    }
    inserts_at_once = 1;  // the last line: nothing after it to hold
  }
  if (inserts_at_once && !markers->mapversion_written) {
    if (line.line_end_length == 0) {
      write_text(writer, line_end);  // the last line: the key must not join it
    }
    write_text(writer, valve_mapversion);
    write_text(writer, line_end);
    markers->mapversion_written = 1;
  }
  if (markers->target == target_valve220) {
    markers->hold = world_keys_left;
  }
}

// The world entity's key lines after its classname line, going to Valve 220 with the target
// named: the first "mapversion" key line among them is the world's, made 220, unless it has one
// already; any other is dropped. The first line that is not a key line ends them, and the
// inserted line goes after the classname line when none was found. Returns 1 when the line was
// taken.
int apply_world_key_rules(layout_markers* markers, const map_line& line, std::string_view line_end,
                          line_writer* writer) {
  if (!is_key_line(line)) {
    if (markers->hold == hold_world_keys) {
      insert_held_mapversion(markers, line_end, writer);
    }
    markers->hold = hold_none;
    return 0;
  }
  held_line held{};
  if (!find_mapversion_value(line, &held)) {
    return 0;
  }
  if (!markers->mapversion_written) {
    write_as_valve_mapversion(line, held, writer);
    markers->mapversion_written = 1;
  }
  markers->hold = world_keys_left;  // what was held stays as it is
  return 1;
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

layout_markers start_markers(int input_is_valve, target_layout target) {
  layout_markers markers{};
  markers.input_is_valve = input_is_valve;
  markers.target = target;
  markers.output_is_valve =
      target == target_automatic ? !input_is_valve : target == target_valve220;
  markers.hold = hold_none;
  return markers;
}

void end_marker_hold(layout_markers* markers, std::string_view line_end, line_writer* writer) {
  close_held_face(markers, *writer);
  markers->after_game_line = 0;  // a line longer than a piece, or none, follows
  if (markers->hold == hold_world_keys) {
    insert_held_mapversion(markers, line_end, writer);
    markers->hold = world_keys_left;
  } else if (markers->hold == hold_before_world) {
    markers->hold = hold_none;  // another entity's, as far as can be told: kept as they are
  }
}

namespace {

int apply_rules(layout_markers* markers, const map_line& line, int after_game_line,
                std::string_view line_end, line_writer* writer) {
  if (!markers->worldspawn_seen) {
    count_entity_braces(markers, line);
  }
  if ((markers->hold == hold_world_keys || markers->hold == hold_before_world) &&
      !hold_has_room(*markers, *writer)) {
    end_marker_hold(markers, line_end, writer);
  }
  if (markers->hold == hold_world_keys || markers->hold == world_keys_left) {
    if (apply_world_key_rules(markers, line, line_end, writer)) {
      return 1;
    }
  } else if (markers->hold == hold_before_world && (is_lone(line, '{') || is_lone(line, '}'))) {
    markers->hold = hold_none;  // a brush or another entity begins, or the entity ends: the lines
                                // held are not the world's keys
  }
  if (markers->worldspawn_seen && !markers->output_is_valve &&
      contains_key(line, mapversion_text)) {
    return 1;  // dropped: a standard map has no "mapversion" key
  }
  if (contains_key(line, worldspawn_text)) {
    if (markers->hold == hold_before_world) {
      settle_in_world(markers, writer);
    }
    write_bytes(writer, line.text, line.length + line.line_end_length);
    if (!markers->worldspawn_seen) {
      follow_first_worldspawn(markers, line, line_end, writer);
    }
    markers->worldspawn_seen = 1;
    return 1;
  }
  if (starts_with_format(line)) {
    write_format_line(markers, line, after_game_line, line_end, writer);
    return 1;
  }
  held_line held{};
  if (!markers->worldspawn_seen && markers->entity_depth == 1 &&
      is_mapversion_line(*markers, line, &held)) {
    return hold_mapversion_line(markers, line, held, writer);
  }
  return 0;
}

}  // namespace

int apply_marker_rules(layout_markers* markers, const map_line& line, std::string_view line_end,
                       line_writer* writer) {
  if (no_marker_rule_takes(*markers, line)) {
    return 0;
  }
  close_held_face(markers, *writer);
  int taken = apply_rules(markers, line, markers->after_game_line, line_end, writer);
  markers->after_game_line = is_game_line(line.text, line.length);
  return taken;
}
