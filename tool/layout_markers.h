// The layout markers: the decision on the input's layout, and the rules that give the output the
// markers of the layout it is written in (the "// Format:" comment, the "mapversion" key line).
// The pass hands every line to them before its face test.
#pragma once

#include <cstddef>
#include <string_view>

#include "convert_map.h"
#include "line_stream.h"

// Reads the input up to its first face line and returns 1 when that line is in the Valve 220
// layout, 0 otherwise (also for an input without face lines). The reader is left where it began.
int detect_valve_format(line_reader* reader);

// The marker rules, ahead of the face test: the drop, worldspawn and format rules, in this
// order, and the holds that find the world entity's "mapversion" lines on either side of its
// classname line.
//
// The output's layout is the target's, or, without one, the other of the input's. A line that
// begins with "// Format:" is written "// Format: Quake2 (Valve)" or "// Format: Quake2" by
// that layout, or, right after a line that begins with "// Game:", by the name it holds
// (find_game_format): the name of that game's format in the layout, or the line as it is where
// the game has none. Going to standard, a line holding "\"mapversion\"" after the first
// worldspawn line is dropped, and so is one among the world entity's keys before it (after the
// lone "{" that opens it, with no lone "{" or "}" between); going to Valve 220 with the target
// named, the world entity keeps its first "mapversion" key line, with the value 220, and loses the
// others, or gets "\"mapversion\" \"220\"" after its classname line when it has none. Without a
// target, a standard input's first worldspawn line is always followed by that line.
//
// Both holds keep the output of the lines since they began in the writer's buffer, where the
// rules settle them: one from a "mapversion" line among an entity's keys before the first
// worldspawn line (one lone "{" more than lone "}" before it), up to that line (the world
// entity's) or a lone "{" or "}" (a brush's, or another entity's: kept, a face line among them
// converted as the pass writes it); one from the first worldspawn line up to the first line after
// it that is not a key line (one whose first byte that is not white space is a quote), going to
// Valve 220 with the target named. A hold that would
// outgrow hold_room, or that meets a line longer than a piece, ends there: the first keeps its
// "mapversion" lines as they are, the second writes the inserted line at once and drops the
// "mapversion" key lines that follow in the world entity's keys.
constexpr std::size_t hold_room = std::size_t{16} * 1024;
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
