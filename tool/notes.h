// The notes after a completed conversion: what a level designer may want to know about the map
// written, in plain words, each line beginning "map220: " so that scripts tell them from errors.
// The tool prints them on stderr; any other front end of the pass shows the same text.
#pragma once

#include <cstddef>

#include "convert_map.h"

// Room for every note a conversion can give, each line with its counts and line numbers.
constexpr std::size_t notes_text_size = 2048;

// Writes the notes on a completed conversion with these options into text (size bytes, at least
// 1), each line ending in "\n", and returns their length; text then holds "" when there is
// nothing to note. The notes, in this order, each only when it applies:
//   map220: 4911 of 5145 faces converted now show their texture differently (the first 5 at
//           lines 12, 13, 14, 20, 21 of the input map); --keep-alignment keeps every texture
//           where it was                                            (without keep_alignment)
//   map220: no brush faces found; the input may not be a map        (no face read in a layout)
//   map220: the map mixes both layouts (12 Valve 220 faces, 30 standard ones), and so does the
//           output; --to valve220 or --to standard brings it to one layout    (no --to)
//   map220: the map's format, Hexen2, has no Valve 220 form and is kept; editors will not read
//           the converted faces under it         (a "// Game:" header's Hexen2 or Daikatana)
//   map220: 2 faces could not keep their texture exactly (lines 4, 6 of the input map):
//   map220:   1 slanted or stretched in a way the standard layout cannot hold, ...
//   map220:   1 whose texture cannot be laid on the face (...), converted as without ...
//   map220: with whole numbers, 1 face could not keep its texture within half a texel, at most
//           20.0 texels off (line 22 of the input map)                 (with whole_numbers)
//   map220: with whole numbers, 1 plane had to move a little to stand on whole points (line 47
//           of the input map)                                          (with whole_numbers)
// (each note above is one line). Text that does not fit is cut, and still ends in "\n".
//
// The page words them for its choices rather than the command line's options (notes_for_page):
// "--keep-alignment" as the choice "Keep textures where they are", and "--to valve220 or --to
// standard" as "Valve 220 or Standard as the target layout".
enum notes_reader { notes_for_command_line, notes_for_page };
std::size_t write_notes(const pass_result& result, const convert_options& options, char* text,
                        std::size_t size, notes_reader reader = notes_for_command_line);

// The most lines write_notes writes: each note above, with a line for each reason of the
// alignment note.
constexpr std::size_t max_note_lines = 8;

// The same notes, and for each of their lines, in line_counts (max_note_lines), the notes of
// counted_lines.h whose lines it counts, as the bits 1 << counted_note: the alignment note's first
// line those of counted_fitted and counted_invalid, each of its reasons its own, and 0 for a line
// that counts no face. *line_count says how many lines.
std::size_t write_counting_notes(const pass_result& result, const convert_options& options,
                                 char* text, std::size_t size, unsigned* line_counts,
                                 std::size_t* line_count,
                                 notes_reader reader = notes_for_command_line);
