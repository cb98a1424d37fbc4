// A batch of maps converted into one folder, as "map220 [options] --out-dir DIR MAP..." asks:
// each map into DIR under its own file name, the same bytes as one conversion of it with the same
// options, whole or not at all.
//
// The maps share the processors: a fixed number are converted at once, each on a thread of its
// own with a pass of its own, and the rest wait their turn, so that memory stays the same however
// many maps there are. Each map's failure or notes are printed in the maps' order, the notes with
// the map's path after "map220: ", whichever map finishes first; on a terminal a line on stderr
// shows how many are done. A last line on stdout says how many maps were converted and how many
// failed.
#pragma once

#include <cstddef>

#include "convert_map.h"

struct map_batch {
  const char* const* maps;  // the maps' paths as given
  std::size_t map_count;
  const char* folder;       // DIR, made when missing
  convert_options options;  // what every map is converted with; its counted lines are the batch's
  int quiet;                // no notes, only failures
  const char* report_path;  // the report of every counted line (map_report.h), or null
};

// The most maps converted at once, whatever the number of processors: each has its new file
// open (max_new_files) and its pass's buffers.
constexpr std::size_t max_maps_at_once = 16;

// Converts the batch's maps. Before anything is written, a batch is refused when two maps have
// one name (they would be written over each other), when a map is "-" (standard input has no
// name), or when the folder cannot be made or the report cannot be opened. A map that cannot be
// converted is named on stderr, and the others are converted still; a map whose output would be
// itself (DIR is its folder) is refused as convert_map_file refuses it. Returns the tool's exit
// status: 0 when every map was converted and the report written.
int convert_map_batch(const map_batch& batch);
