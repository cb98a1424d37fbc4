// The notes' wording from the counts alone, for counts and their combinations that a small map
// does not give, and the buffer's bound.
#include "notes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Builds a result that holds only the given counts, everything else zeroed, so each note that
// comes out can be traced to the counts and options alone. The returned string ends at the zero
// byte that write_notes puts after the text.
std::string notes_of(const face_counts& faces, const convert_options& options) {
  pass_result result{};
  result.faces = faces;
  char text[notes_text_size];
  std::size_t length = write_notes(result, options, text, sizeof text);
  // The returned length leaves out the terminating zero.
  EXPECT_EQ(std::strlen(text), length);
  return text;
}

// The moved textures count against the faces converted, not those copied or unread; one face
// takes the singular; --keep-alignment has its own report instead.
TEST(WriteNotes, CountsTheMovedTexturesOfTheFacesConverted) {
  // The common ending carries the note's line feed, so in "moved and mixed" the next note follows
  // it directly.
  const std::string keeps = "; --keep-alignment keeps every texture where it was\n";
  const struct {
    const char* what;
    // In the order given: Valve 220 faces, standard faces, unread ones, copied ones, and those
    // whose texture moved. The first two add up to the faces converted: {0, 3, 0, 2, 2, 0} reads
    // "2 of 3", the 2 copied faces staying out of the total.
    face_counts faces;
    convert_options options;
    std::string notes;
  } cases[] = {
      {"most of a map",
       {5145, 0, 3, 0, 4911, 0},
       {},
       "map220: 4911 of 5145 faces converted now show their texture differently" + keeps},
      {"one of one",
       {0, 1, 0, 0, 1, 0},
       {},
       "map220: 1 of 1 face converted now shows its texture differently" + keeps},
      {"copied faces left out",
       {0, 3, 0, 2, 2, 0},
       {.target = target_valve220},
       "map220: 2 of 3 faces converted now show their texture differently" + keeps},
      {"none moved",
       {4, 4, 0, 0, 0, 0},
       {},
       "map220: the map mixes both layouts (4 Valve 220 faces, 4 standard ones), and so does the "
       "output; --to valve220 or --to standard brings it to one layout\n"},
      {"moved and mixed",
       {1, 2, 0, 0, 3, 0},
       {},
       "map220: 3 of 3 faces converted now show their texture differently" + keeps +
           "map220: the map mixes both layouts (1 Valve 220 face, 2 standard ones), and so does "
           "the output; --to valve220 or --to standard brings it to one layout\n"},
      {"kept with --keep-alignment", {0, 3, 0, 0, 3, 0}, {.keep_alignment = 1}, ""},
      {"only copied faces", {0, 0, 0, 7, 0, 1}, {.target = target_standard}, ""},
      {"only unread faces",
       {0, 0, 2, 0, 0, 0},
       {},
       "map220: no brush faces found; the input may not be a map\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The whole text is compared, so an extra note, a missing one or a changed order fails; an
    // empty string means that nothing may be said.
    EXPECT_EQ(c.notes, notes_of(c.faces, c.options));
  }
}

// With whole numbers, the faces off by more than half a texel, with the largest error, and the
// planes moved, each with the first five of their lines; nothing when none is, or without the
// option.
TEST(WriteNotes, CountsTheFacesAndPlanesThatWholeNumbersMove) {
  const std::string first_five = "(the first 5 at lines 3, 9, 12, 40, 41 of the input map)\n";
  const struct {
    const char* what;
    // First the faces: their count, the largest error, their lines and how many lines are stored;
    // then the planes likewise, without an error. With 7 faces but 5 stored lines the wording
    // turns to "the first 5 at lines"; with 2 planes and 2 lines it lists them plainly. 2064.46 is
    // printed with one decimal, as 2064.5.
    whole_number_report whole;
    // The last case repeats the report of the first with this at 0, so its silence comes from the
    // option and not from empty counts.
    int whole_numbers;
    std::string notes;
  } cases[] = {
      {"one of each",
       {1, 20.04, {22}, 1, 1, {47}, 1},
       1,
       "map220: with whole numbers, 1 face could not keep its texture within half a texel, at "
       "most 20.0 texels off (line 22 of the input map)\n"
       "map220: with whole numbers, 1 plane had to move a little to stand on whole points (line "
       "47 of the input map)\n"},
      {"more than five",
       {7, 2064.46, {3, 9, 12, 40, 41}, 5, 6, {3, 9, 12, 40, 41}, 5},
       1,
       "map220: with whole numbers, 7 faces could not keep their texture within half a texel, "
       "at most 2064.5 texels off " +
           first_five +
           "map220: with whole numbers, 6 planes had to move a little to stand on "
           "whole points " +
           first_five},
      {"planes only",
       {0, 0.0, {}, 0, 2, {5, 6}, 2},
       1,
       "map220: with whole numbers, 2 planes had to move a little to stand on whole points (lines "
       "5, 6 of the input map)\n"},
      {"none", {}, 1, ""},
      {"without the option", {1, 20.04, {22}, 1, 1, {47}, 1}, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pass_result result{};
    // Ten Valve 220 faces, none moved: no faces at all would bring the "no brush faces found"
    // note, and a second layout the mixed one.
    result.faces = {10, 0, 0, 0, 0, 0};
    result.whole = c.whole;
    char text[notes_text_size];
    std::size_t length =
        write_notes(result, convert_options{.keep_alignment = 1, .whole_numbers = c.whole_numbers},
                    text, sizeof text);
    EXPECT_EQ(c.notes, std::string(text, length));
  }
}

// A buffer too small for the notes gets as much as fits, ending in a line feed, and nothing is
// written past it.
// The page's notes name its choices where the command line's name options, and nothing else
// differs: every note that names an option, and one that names none, in both wordings.
TEST(WriteNotes, NamesThePagesChoicesForThePage) {
  // Both cases share this one result; only their options decide which notes it gives.
  pass_result result{};
  result.faces = {1, 2, 0, 0, 3, 0};  // moved textures and both layouts
  result.alignment.invalid = 1;
  result.alignment.lines[0] = 7;
  result.alignment.line_count = 1;
  result.kept_format = "Daikatana";
  const struct {
    const char* what;
    convert_options options;
    std::string command_line;
    std::string page;
  } cases[] = {
      {"the plain conversion",
       {},
       "map220: 3 of 3 faces converted now show their texture differently; --keep-alignment keeps "
       "every texture where it was\n"
       "map220: the map mixes both layouts (1 Valve 220 face, 2 standard ones), and so does the "
       "output; --to valve220 or --to standard brings it to one layout\n"
       "map220: the map's format, Daikatana, has no Valve 220 form and is kept; editors will not "
       "read the converted faces under it\n",
       "map220: 3 of 3 faces converted now show their texture differently; \"Keep textures where "
       "they are\" keeps every texture where it was\n"
       "map220: the map mixes both layouts (1 Valve 220 face, 2 standard ones), and so does the "
       "output; Valve 220 or Standard as the target layout brings it to one layout\n"
       "map220: the map's format, Daikatana, has no Valve 220 form and is kept; editors will not "
       "read the converted faces under it\n"},
      {"keeping the alignment",
       {.keep_alignment = 1, .target = target_valve220},
       "map220: the map's format, Daikatana, has no Valve 220 form and is kept; editors will not "
       "read the converted faces under it\n"
       "map220: 1 face could not keep its texture exactly (line 7 of the input map):\n"
       "map220:   1 whose texture cannot be laid on the face (the face has no area, or the "
       "texture lies edge-on to it), converted as without --keep-alignment\n",
       "map220: the map's format, Daikatana, has no Valve 220 form and is kept; editors will not "
       "read the converted faces under it\n"
       "map220: 1 face could not keep its texture exactly (line 7 of the input map):\n"
       "map220:   1 whose texture cannot be laid on the face (the face has no area, or the "
       "texture lies edge-on to it), converted as without \"Keep textures where they are\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    char text[notes_text_size];
    // Without a last argument the wording is the command line's.
    write_notes(result, c.options, text, sizeof text);
    EXPECT_EQ(c.command_line, text);
    // The same buffer is used again, so the page's text must replace the earlier one and end with
    // its own zero.
    std::size_t length = write_notes(result, c.options, text, sizeof text, notes_for_page);
    EXPECT_EQ(c.page, text);
    EXPECT_EQ(c.page.size(), length);
    // A check apart from the expected text: no option name may slip into the page's wording.
    EXPECT_EQ(nullptr, std::strstr(text, "--"));
  }
}

TEST(WriteNotes, CutsNotesToTheBuffer) {
  pass_result result{};
  result.faces = {1, 2, 0, 0, 3, 0};
  // Size 1 has room for the zero alone and size 2 for a line feed before it. Size 120 lets the
  // first note through whole, 117 bytes with its line feed, and cuts inside the second.
  for (std::size_t size : {1u, 2u, 10u, 120u}) {
    SCOPED_TRACE(size);
    // Larger than the largest size tried, so text[size] below still lies in the array and shows by
    // its '#' whether the byte past the bound was touched.
    char text[130];
    std::memset(text, '#', sizeof text);
    std::size_t length = write_notes(result, convert_options{}, text, size);
    EXPECT_EQ(size - 1, length);
    EXPECT_EQ('\0', text[length]);
    EXPECT_EQ('#', text[size]);
    // At size 1 the length is 0, and text[length - 1] would lie before the array.
    if (length > 0) {
      EXPECT_EQ('\n', text[length - 1]);
      const std::string start = "map220: 3 of 3 faces";
      // The last byte kept is the line feed, not note text, so it is left out: size 10 gives
      // length 9 and compares the 8 bytes "map220: ", size 2 compares nothing, and size 120 stops
      // at the 20 bytes of start.
      std::size_t compared = length - 1 < start.size() ? length - 1 : start.size();
      EXPECT_EQ(start.substr(0, compared), std::string(text, compared));
    }
  }
}

}  // namespace
