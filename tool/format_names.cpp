// The header's format names, by game and layout.
#include "format_names.h"

#include "face_line.h"

namespace {

// Each name the tool knows, with the names of its game in either layout. Quake 2's own pair,
// "Quake2" and "Quake2 (Valve)", is written as it always was, whatever the line held; Quake 3's
// "Quake3" is a standard map whose plain brushes editors read as Quake 3 (legacy) ones, and stays
// what it was going to standard. Hexen 2's and Daikatana's faces have no Valve 220 form in any
// editor.
struct format_pair {
  std::string_view name;
  const char* standard;
  const char* valve;
};
constexpr format_pair format_pairs[] = {
    {"Standard", "Standard", "Valve"},
    {"Valve", "Standard", "Valve"},
    {"Quake3 (legacy)", "Quake3 (legacy)", "Quake3 (Valve)"},
    {"Quake3 (Valve)", "Quake3 (legacy)", "Quake3 (Valve)"},
    {"Quake3", "Quake3", "Quake3 (Valve)"},
};
constexpr const char* kept_names[] = {"Hexen2", "Daikatana"};

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_white(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && is_white(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

game_format find_game_format(std::string_view name, int output_is_valve) {
  name = trim_blanks(name);
  for (const format_pair& pair : format_pairs) {
    if (name == pair.name) {
      return game_format{format_renamed, output_is_valve ? pair.valve : pair.standard};
    }
  }
  for (const char* kept : kept_names) {
    if (name == kept) {
      return game_format{format_kept, kept};
    }
  }
  return game_format{format_as_ever, nullptr};
}

std::size_t cut_before_game_line(const char* bytes, std::size_t from, std::size_t cut) {
  std::size_t start = cut - 1;  // at the line feed that ends the line
  while (start > from && bytes[start - 1] != '\n') {
    --start;
  }
  if (start == from) {
    return cut;  // the block's first line, or one that may begin before the bytes read
  }
  return is_game_line(bytes + start, cut - start) ? start : cut;
}
