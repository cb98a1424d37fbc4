// The header that editors write, "// Game:" and then "// Format:": the format line becomes the
// name of the map's own game in the layout written, in every mode, with either line end and with
// blanks around the name; Hexen2 and Daikatana are kept, with a note; without a game line right
// before it, a format line is written as Quake 2's, as ever.
#include <gtest/gtest.h>

#include <string>

#include "map_pass.h"
#include "notes.h"
#include "pass_runs.h"

namespace {

const char* mode_name(target_layout target) {
  return target == target_valve220   ? "--to valve220"
         : target == target_standard ? "--to standard"
                                     : "no target";
}

const std::string standard_brush = "{\n( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) t 0 0 0 1 1\n}\n";
const std::string valve_brush =
    "{\n( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) t [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1\n}\n";

// The line of the output that begins where the format line stood: the bytes from offset to the
// next line feed, included.
std::string line_at(const std::string& text, std::size_t offset) {
  std::size_t end = text.find('\n', offset);
  return text.substr(offset, end == std::string::npos ? std::string::npos : end + 1 - offset);
}

TEST(GameFormats, WritesTheFormatOfTheMapsOwnGame) {
  // The name after "// Format: ", and what it becomes going to standard and to Valve 220; an
  // empty pair: copied as it is, with a note going to Valve 220.
  const struct {
    std::string name;
    std::string to_standard;
    std::string to_valve;
  } names[] = {
      {"Standard", "Standard", "Valve"},
      {"Valve", "Standard", "Valve"},
      {"Quake3 (legacy)", "Quake3 (legacy)", "Quake3 (Valve)"},
      {"Quake3 (Valve)", "Quake3 (legacy)", "Quake3 (Valve)"},
      {"Quake3", "Quake3", "Quake3 (Valve)"},
      {"Hexen2", "", ""},
      {"Daikatana", "", ""},
      // Quake 2's names, and every name the tool does not know, byte for byte: as ever.
      {"Quake2", "Quake2", "Quake2 (Valve)"},
      {"Quake2 (Valve)", "Quake2", "Quake2 (Valve)"},
      {"Generic", "Quake2", "Quake2 (Valve)"},
      {"valve", "Quake2", "Quake2 (Valve)"},
      {"Quake3  (Valve)", "Quake2", "Quake2 (Valve)"},
      {"Hexen2 0", "Quake2", "Quake2 (Valve)"},
      {"", "Quake2", "Quake2 (Valve)"},
  };
  for (const auto& n : names) {
    for (int game : {1, 0}) {
      for (const char* line_end : {"\n", "\r\n"}) {
        for (const std::string& blanks : {std::string(" "), std::string("\t "), std::string("")}) {
          for (int valve_map : {0, 1}) {
            for (target_layout target : {target_automatic, target_valve220, target_standard}) {
              std::string trace =
                  "\"" + n.name + "\"" + (game ? " after a game line" : " alone") +
                  (std::string(line_end) == "\n" ? ", LF" : ", CR LF") + ", blanks \"" + blanks +
                  "\", " + (valve_map ? "Valve 220 map, " : "standard map, ") + mode_name(target);
              SCOPED_TRACE(trace);
              std::string head = game ? std::string("// Game: Quake") + line_end : "";
              std::string format_line = "// Format:" + blanks + n.name + blanks + line_end;
              std::string map = head + format_line + "{\n\"classname\" \"worldspawn\"\n" +
                                (valve_map ? valve_brush : standard_brush) + "}\n";
              int to_valve = target == target_automatic ? !valve_map : target == target_valve220;
              std::string expected;
              int kept = game && n.to_valve.empty();
              if (kept) {
                expected = format_line;
              } else if (game) {
                expected = "// Format: " + (to_valve ? n.to_valve : n.to_standard) + line_end;
              } else {
                expected =
                    std::string(to_valve ? "// Format: Quake2 (Valve)" : "// Format: Quake2") +
                    line_end;
              }
              pass_result result{};
              std::string converted = convert_with(map, pass_threads{0, default_batch_size},
                                                   convert_options{0, target}, &result);
              EXPECT_EQ(head, converted.substr(0, head.size()));
              EXPECT_EQ(expected, line_at(converted, head.size()));
              char notes[notes_text_size];
              write_notes(result, convert_options{0, target}, notes, sizeof notes);
              std::string note = "map220: the map's format, " + n.name +
                                 ", has no Valve 220 form and is kept; editors will not read the "
                                 "converted faces under it\n";
              int noted = kept && to_valve;
              EXPECT_EQ(noted ? n.name : "",
                        result.kept_format != nullptr ? std::string(result.kept_format) : "");
              EXPECT_EQ(noted, std::string(notes).find(note) != std::string::npos) << notes;
            }
          }
        }
      }
    }
  }
}

// Only the line right before counts, and a game line is copied as it is: a line between the two
// (a blank one, a comment), a game line without its colon, or one longer than a piece make the
// format line Quake 2's; a game line anywhere in the map counts as at the top.
TEST(GameFormats, TakesOnlyAGameLineRightBeforeTheFormatLine) {
  const std::string world = "{\n\"classname\" \"worldspawn\"\n";
  const struct {
    const char* what;
    std::string map;
    std::string expected;
  } cases[] = {
      {"right before", "// Game: Quake\n// Format: Standard\n" + world + standard_brush,
       "// Game: Quake\n// Format: Valve\n"},
      {"a blank line between", "// Game: Quake\n\n// Format: Standard\n" + world + standard_brush,
       "// Game: Quake\n\n// Format: Quake2 (Valve)\n"},
      {"a comment between",
       "// Game: Quake\n// Generator: x\n// Format: Standard\n" + world + standard_brush,
       "// Game: Quake\n// Generator: x\n// Format: Quake2 (Valve)\n"},
      {"no colon", "// Game Quake\n// Format: Standard\n" + world + standard_brush,
       "// Game Quake\n// Format: Quake2 (Valve)\n"},
      {"indented", " // Game: Quake\n// Format: Standard\n" + world + standard_brush,
       " // Game: Quake\n// Format: Quake2 (Valve)\n"},
      {"longer than a piece",
       "// Game: " + std::string(1100, 'Q') + "\n// Format: Standard\n" + world + standard_brush,
       "// Game: " + std::string(1100, 'Q') + "\n// Format: Quake2 (Valve)\n"},
      {"after the world's classname line",
       world + "// Game: Quake\n// Format: Standard\n" + standard_brush,
       world + "\"mapversion\" \"220\"\n// Game: Quake\n// Format: Valve\n"},
      {"two format lines", "// Game: Quake\n// Format: Standard\n// Format: Standard\n" + world,
       "// Game: Quake\n// Format: Valve\n// Format: Quake2 (Valve)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string converted = convert_with(c.map, pass_threads{0, default_batch_size});
    EXPECT_EQ(c.expected, converted.substr(0, c.expected.size()));
  }
}

// The threaded pass cuts its blocks after a line feed, but never right after a game line: a game
// line and its format line at every place around a block's end, far after the world's classname
// line, come out as line by line, the name the game's; the Hexen2 lines, kept over Valve 220
// faces of a standard map, are noted from the blocks as line by line.
TEST(GameFormats, KeepsAGameLineWithItsFormatLineInBlocks) {
  const std::string valve_face = "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) t [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1";
  const std::string standard_face = "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) t 0 0 0 1 1";
  for (int valve_map : {1, 0}) {
    std::string map = "{\n\"classname\" \"worldspawn\"\n";
    for (int i = 0; i < 300; ++i) {
      map += (valve_map ? valve_face : standard_face) +
             std::string(static_cast<std::size_t>(i % 7), ' ') + "\n";
      map += i % 3 == 0 ? "// Game: Quake\n// Format: Valve\n"
                        : "// Game: Hexen 2\n// Format: Hexen2\n";
    }
    const std::string renamed = valve_map ? "// Format: Standard\n" : "// Format: Valve\n";
    for (int whole_numbers : {0, 1}) {
      SCOPED_TRACE(std::string(valve_map ? "Valve 220 map" : "standard map") +
                   (whole_numbers ? ", whole numbers" : ""));
      convert_options options{0, target_automatic};
      options.whole_numbers = whole_numbers;
      pass_result by_line{};
      std::string expected =
          convert_with(map, pass_threads{0, default_batch_size}, options, &by_line);
      EXPECT_EQ(std::string::npos, expected.find("Quake2"));
      std::size_t count = 0;
      for (std::size_t at = expected.find(renamed); at != std::string::npos;
           at = expected.find(renamed, at + 1)) {
        ++count;
      }
      EXPECT_EQ(100u, count);
      // Kept over standard faces there is nothing to note.
      EXPECT_EQ(valve_map ? "" : "Hexen2",
                std::string(by_line.kept_format != nullptr ? by_line.kept_format : ""));
      for (std::size_t size : {2048u, 2100u, 3000u, 4096u}) {
        SCOPED_TRACE(size);
        pass_result in_blocks{};
        EXPECT_EQ(expected, convert_with(map, pass_threads{3, size}, options, &in_blocks));
        EXPECT_EQ(by_line.kept_format, in_blocks.kept_format);
      }
    }
  }
}

}  // namespace
