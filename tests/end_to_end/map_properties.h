// What must hold between a map and its conversion, checked line by line without computing the
// conversion itself: used on real maps, whose converted bytes nobody wrote down.
#pragma once

#include <cstddef>
#include <string>

struct map_check {
  std::string problem;  // empty when every property holds, else the first broken one
  std::size_t converted_faces = 0;
  int first_face_in_a_layout = 0;  // the first face line reads as standard or Valve 220
};

// converted must be original with every face line in either layout converted to the other (the
// same texture and trailing part, the same numbers to their printed precision, unit texture axes
// along the first edge on the way to Valve 220), every other face line as it was, the markers
// rewritten, and every other line byte for byte the same; no line added or lost but the marker
// lines.
map_check check_conversion(const std::string& original, const std::string& converted);

// back is original converted twice, from a map whose first face line is in one of the layouts:
// every line that is neither a face nor a marker line is the original's; every face line keeps
// the original's texture, trailing part and numbers; the header comment follows the original's
// layout, and the "mapversion" lines are the original's as the rules leave them (see the body).
std::string check_round_trip(const std::string& original, const std::string& back);
