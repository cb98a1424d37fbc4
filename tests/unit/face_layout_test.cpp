#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "face_conversions.h"
#include "face_fields.h"
#include "face_line.h"

namespace {

// Valve 220 lines lose their axes; every number is written anew as its number text, fields are
// separated by single blanks, and the trailing part is kept as it stands.
TEST(ValveFaceToStandard, DropsAxesAndRewritesNumbers) {
  const struct {
    const char* face;
    const char* line;
  } cases[] = {
      {"( 0 0 64 ) ( 64 0 64 ) ( 0 64 64 ) tex/floor1 [ 1 0 0 16 ] [ 0 -1 0 -8.5 ] 0 0.5 0.5 0 1 "
       "0\n",
       "( 0 0 64 ) ( 64 0 64 ) ( 0 64 64 ) tex/floor1 16 -8.500 0 0.500 0.500 0 1 0"},
      // No blanks inside the brackets, a tab before the name, no trailing part: the line ends in
      // the blank before the empty trailing part.
      {"(0 0 64)(64 0 64)(0 64 64)\ttex/floor1 [1 0 0 16][0 -1 0 -8.5] 0 0.5 0.5",
       "( 0 0 64 ) ( 64 0 64 ) ( 0 64 64 ) tex/floor1 16 -8.500 0 0.500 0.500 "},
      // Blanks and tabs before the trailing part become one blank; its own blanks stay.
      {"( 1 2 3 ) ( 4 5 6 ) ( 7 8 9 ) a [ 1 0 0 0 ] [ 0 1 0 0 ] 0 1 1 \t 0 0 0  ",
       "( 1 2 3 ) ( 4 5 6 ) ( 7 8 9 ) a 0 0 0 1 1 0 0 0  "},
      {"( 64.000000 -0 1e2 ) ( 0x10 2.9999 0.0001 ) ( 0 0 0 ) t [ 1 0 0 0 ] [ 0 1 0 0 ] 0 1 1",
       "( 64 0 100 ) ( 16 3 0.000 ) ( 0 0 0 ) t 0 0 0 1 1 "},
      // The texture name is any run of non-blank bytes, brackets and parentheses included.
      {"( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) (x)[y] [ 1 0 0 0 ] [ 0 1 0 0 ] 0 1 1 z",
       "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) (x)[y] 0 0 0 1 1 z"},
      // The trailing part runs to the line feed; a carriage return before it is part of it.
      {"( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) t [ 1 0 0 0 ] [ 0 1 0 0 ] 0 1 1 0 0 0\r\n",
       "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) t 0 0 0 1 1 0 0 0\r"},
      {"( inf -inf nan ) ( 1e39 0 0 ) ( 0 1 0 ) t [ 1 0 0 0 ] [ 0 1 0 0 ] 0 1 1",
       "( inf -inf nan ) ( inf 0 0 ) ( 0 1 0 ) t 0 0 0 1 1 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.face);
    EXPECT_EQ(c.line, to_standard(c.face));
  }
}

// A text that does not hold every field before the trailing part comes back as it was, up to
// its line feed.
TEST(ValveFaceToStandard, HandsBackWhatDoesNotRead) {
  const char* faces[] = {
      "( 0 0 64 ) ( 64 0 64 ) ( 0 64 64 ) tex [ 1 0 0 16 ] [ 0 -1 0 -8.5 ] 0",      // rotation only
      "( 0 0 64 ) ( 64 0 64 ) ( 0 64 64 ) tex [ 1 0 0 16 ] [ 0 -1 0 -8.5 ] 0 0.5",  // no yscale
      "( 0 0 64 ) ( 64 0 64 ) ( 0 64 64 ) tex [ 1 0 0 16 ] [ 0 -1 0 -8.5 0 0.5 0.5",  // no "]"
      "( 0 0 64 ) ( 64 0 64 ) ( 0 64 64 ) tex[ 1 0 0 16 ] [ 0 -1 0 -8.5 ] 0 1 1",     // name glued
      "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) tex 0 0 0 1 1 [x]",  // standard with a "[" in its rest
      "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) [ 1 0 0 0 ] [ 0 1 0 0 ] 0 1 1",  // no name: "[" is taken
      "( 0,0,0 ) ( 1 0 0 ) ( 0 1 0 ) t [ 1 0 0 0 ] [ 0 1 0 0 ] 0 1 1",
      "(",
      "( 1e ) ( 1 0 0 ) ( 0 1 0 ) t [ 1 0 0 0 ] [ 0 1 0 0 ] 0 1 1",  // "e" is no ")"
  };
  for (const char* face : faces) {
    SCOPED_TRACE(face);
    EXPECT_EQ(face, to_standard(face));
    EXPECT_EQ(face, to_standard(std::string(face) + "\n"));
  }
}

// Face text is a byte range: a NUL is an ordinary byte, in the name or the trailing part, and
// where a number or a bracket is due it stops the scan like any other byte.
TEST(ValveFaceToStandard, TreatsNulAsAnOrdinaryByte) {
  using namespace std::string_literals;
  EXPECT_EQ("( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) a\0b 0 0 0 1 1 x\0y"s,
            to_standard("( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) a\0b [ 1 0 0 0 ] [ 0 1 0 0 ] 0 1 1 x\0y"s));
  std::string stopped = "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) t [ 1 0 0 0 ] [ 0 1 0\0 0 ] 0 1 1"s;
  EXPECT_EQ(stopped, to_standard(stopped));
}

TEST(ReadStandardFace, NeedsAllFifteenFields) {
  standard_face face;
  ASSERT_EQ(1, read_standard_face("( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) tex 0 0 0 1 1", &face));
  EXPECT_TRUE(face.trailing.empty());
  EXPECT_EQ("tex", face.texture);
  EXPECT_EQ(0, read_standard_face("( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) tex 0 0 0 1", &face));
  EXPECT_EQ(0, read_standard_face(" ( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) tex 0 0 0 1 1", &face));
  ASSERT_EQ(1, read_standard_face("( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) tex 0 0 0 1 1 \n", &face));
  EXPECT_TRUE(face.trailing.empty());
  ASSERT_EQ(1, read_standard_face("( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) tex 0 0 0 1 1 0 0 0  \n", &face));
  EXPECT_EQ("0 0 0  ", face.trailing);
}

// The check of a copied line reads what the readers read, numbers whose end takes more than a
// look at digits among them: "1e" leaves its "e" to the next field, "0x" its "x", a second point
// starts the next number, and the numbers need no blank between them.
TEST(ReadsAsFace, AcceptsWhatTheReaderOfItsLayoutReads) {
  const struct {
    const char* face;
    int standard;
    int valve;
  } cases[] = {
      {"( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) tex 0 0 0 1 1", 1, 0},
      {"( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) tex 0 0 0 1", 0, 0},
      {"( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) tex [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1", 0, 1},
      {"( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) tex [ 1 0 0 0 ] 0 1 1", 0, 0},
      {"(0 0 0)(1 0 0)(0 1 0)\ttex -1-2+3 1..5 0 0", 1, 0},               // -1 -2 +3 1. .5
      {"( 1e5 .5 -0x1p3 ) ( inf nan 1. ) ( 0 1 0 ) t 1 0 0 1 0x", 1, 0},  // trailing part "x"
      {"( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) t 1e 0 0 1 1", 0, 0},               // "e" is no number
      {"( 1e5 .5 -0x1p3 ) ( inf nan 1. ) ( 0 1 0 ) t [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1e+", 0, 1},
      {"( . 0 0 ) ( 1 0 0 ) ( 0 1 0 ) tex 0 0 0 1 1", 0, 0},
      {"( - 0 0 ) ( 1 0 0 ) ( 0 1 0 ) tex 0 0 0 1 1", 0, 0},
      {"( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 )  0 0 0 1 1", 0, 0},  // no texture name
      {"(see below)", 0, 0},
      {"(a [b] c)", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.face);
    standard_face standard;
    valve_face valve;
    ASSERT_EQ(c.standard, read_standard_face(c.face, &standard));
    ASSERT_EQ(c.valve, read_valve_face(c.face, &valve));
    EXPECT_EQ(c.standard, reads_as_face(c.face, 0));
    EXPECT_EQ(c.valve, reads_as_face(c.face, 1));
  }
}

// The general reader keeps each number's own text beside its value, whatever white space
// surrounds it, and puts each field where the placement says: a standard line's offsets where
// a Valve 220 line has them, a Valve 220 line's axes nowhere.
TEST(ReadFaceFields, KeepsEachNumbersTextAtItsPlace) {
  face_field valve[valve_field_count];
  ASSERT_EQ(1, (read_face_fields<standard_template, standard_to_valve>(
                   "(  1.50\t-0 0x10 )( 1e3 .5 +7 ) ( 0 1 0 ) tex 064 -0.0 0 1 1 x", valve)));
  const struct {
    std::size_t at;
    const char* text;
    float value;
  } numbers[] = {
      {valve_p1_x, "1.50", 1.5f}, {valve_p1_y, "-0", -0.0f},   {valve_p1_z, "0x10", 16.0f},
      {valve_p2_x, "1e3", 1e3f},  {valve_p2_y, ".5", 0.5f},    {valve_p2_z, "+7", 7.0f},
      {valve_xoff, "064", 64.0f}, {valve_yoff, "-0.0", -0.0f},
  };
  for (const auto& n : numbers) {
    SCOPED_TRACE(n.text);
    EXPECT_EQ(n.text, valve[n.at].text);
    EXPECT_EQ(n.value, valve[n.at].number);
    EXPECT_EQ(number_field_kind, valve[n.at].kind);
  }
  EXPECT_EQ("tex", valve[valve_texture_name].text);
  EXPECT_EQ("x", valve[valve_trailing].text);

  face_field standard[standard_field_count];
  ASSERT_EQ(
      1, (read_face_fields<valve_template, valve_to_standard>(
             "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) t [ 1 0 0 16.0 ] [ 0 -1 0 -8 ] 45 0.5 2", standard)));
  EXPECT_EQ("16.0", standard[standard_xoff].text);
  EXPECT_EQ("-8", standard[standard_yoff].text);
  EXPECT_EQ("45", standard[standard_rotation].text);
  EXPECT_EQ("", standard[standard_trailing].text);
}

TEST(WriteStandardFace, CopiesTheTrailingPartWithItsBlanks) {
  standard_face face{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, "t", 0, 0, 0, 1, 1, "0 0 0  "};
  char out[output_buffer_size];
  std::size_t length = write_standard_face(face, out);
  EXPECT_EQ("( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) t 0 0 0 1 1 0 0 0  ", std::string(out, length));
}

// A name and a trailing part that fill the whole face text still fit: no line is ever cut.
TEST(WriteValveFace, FitsTheLongestLineItCanBeGiven) {
  std::string name(900, 'n');
  std::string face_text = "( 1e38 1e38 1e38 ) ( -1e38 -1e38 -1e38 ) ( 1e38 1e38 1e38 ) " + name +
                          " 1e38 1e38 1e38 1e38 1e38 ";
  std::string trailing(max_face_text - face_text.size(), 'r');
  face_text += trailing;
  ASSERT_EQ(max_face_text, face_text.size());
  char out[output_buffer_size];
  std::size_t length = standard_face_to_valve(face_text, out);
  std::string line(out, length);
  EXPECT_LT(length, output_buffer_size);
  EXPECT_EQ(0u, line.find("( 99999996802856924650656260769173209088 "));
  valve_face face;
  ASSERT_EQ(1, read_valve_face(line, &face));
  EXPECT_EQ(name, face.texture);
  EXPECT_EQ(trailing, face.trailing);
}

TEST(CopyUnparsedFace, StopsAtTheLineFeedOnly) {
  using namespace std::string_literals;
  char out[output_buffer_size];
  EXPECT_EQ("(", std::string(out, copy_unparsed_face("(\n", out)));
  EXPECT_EQ("( a\r", std::string(out, copy_unparsed_face("( a\r\n", out)));
  EXPECT_EQ("( \0a"s, std::string(out, copy_unparsed_face("( \0a"s, out)));
}

}  // namespace
