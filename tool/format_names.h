// The format names of the header that editors write at a map's top, "// Game: Quake" and then
// "// Format: Valve": what each name becomes when the map's faces go to the other layout.
//
// Every game of the family names its two layouts in its own words, and editors read the faces by
// the name (they do not check it against the game), so the name written must be the one of the
// map's own game in the layout written. Names are compared byte for byte, as editors match them.
#pragma once

#include <cstddef>
#include <string_view>

constexpr std::string_view game_text = "// Game:";

// What the format line right after a game line becomes.
enum game_format_step {
  format_as_ever,  // a name of Quake 2's family, or one the tool does not know: as without a game
  format_renamed,  // written "// Format: " and the name
  format_kept,     // a name without a counterpart in the other layout: the line copied as it is
};
struct game_format {
  game_format_step step;
  const char* name;  // the name written, or the name kept; null for format_as_ever
};

// The format line's name, the text after its colon with the white space around it left out, in
// a map whose faces are written in Valve 220 (output_is_valve) or in the standard layout.
game_format find_game_format(std::string_view name, int output_is_valve);

// 1 when the line begins with "// Game:".
inline int is_game_line(const char* text, std::size_t length) {
  return length >= game_text.size() && text[0] == '/' &&
         std::string_view(text, game_text.size()) == game_text;
}

// The threaded pass cuts its blocks after a line feed; a block must not end with a game line,
// whose format line, in the next block, would not know of it. bytes[cut - 1] is a line feed.
// Returns the cut moved back before the line it ends when that is a game line, else cut as it
// is: also when that line is the block's first, or may begin before from (the bytes before from
// are not read yet; the pass reads enough after from that such a line, or the one after it, is
// longer than a piece).
std::size_t cut_before_game_line(const char* bytes, std::size_t from, std::size_t cut);
