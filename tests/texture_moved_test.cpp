// Which faces the plain conversion shows with their texture moved: the axes it writes, or starts
// from, against those compilers take from the standard line.
#include <gtest/gtest.h>

#include <string>

#include "face_line.h"
#include "map_pass.h"

namespace {

// The floor "( 0 0 0 ) ( 64 0 0 ) ( 0 -64 0 )" faces up for compilers, whose base axes for it
// are (1 0 0) and (0 -1 0); its first edge runs along x, and the axes the conversion derives
// from its points are the same ones. Its mirror "( 0 0 0 ) ( 64 0 0 ) ( 0 64 0 )" faces down:
// compilers keep (1 0 0) and (0 -1 0), the first edge gives (1 0 0) and (0 1 0).
TEST(FaceTextureMoves, ComparesTheAxesWithThoseOfTheStandardLine) {
  const struct {
    const char* what;
    vector3 p1, p2, p3;
    float rotation;
    vector3 u_axis, v_axis;
    int moves;
  } cases[] = {
      {"the same axes", {0, 0, 0}, {64, 0, 0}, {0, -64, 0}, 0.0f, {1, 0, 0}, {0, -1, 0}, 0},
      {"the second axis flipped", {0, 0, 0}, {64, 0, 0}, {0, 64, 0}, 0.0f, {1, 0, 0}, {0, 1, 0}, 1},
      {"a quarter turn", {0, 0, 0}, {64, 0, 0}, {0, -64, 0}, 90.0f, {1, 0, 0}, {0, -1, 0}, 1},
      {"a quarter turn, turned axes",
       {0, 0, 0},
       {64, 0, 0},
       {0, -64, 0},
       90.0f,
       {0, 1, 0},
       {1, 0, 0},
       0},
      {"a whole turn", {0, 0, 0}, {64, 0, 0}, {0, -64, 0}, -360.0f, {1, 0, 0}, {0, -1, 0}, 0},
      {"30 degrees, as written to three decimals",
       {0, 0, 0},
       {64, 0, 0},
       {0, -64, 0},
       30.0f,
       {0.866f, 0.5f, 0},
       {0.5f, -0.866f, 0},
       0},
      {"one degree", {0, 0, 0}, {64, 0, 0}, {0, -64, 0}, 1.0f, {1, 0, 0}, {0, -1, 0}, 1},
      {"within the tolerance",
       {0, 0, 0},
       {64, 0, 0},
       {0, -64, 0},
       0.0f,
       {0.9995f, 0.0009f, 0},
       {0, -1, 0},
       0},
      {"just beyond it",
       {0, 0, 0},
       {64, 0, 0},
       {0, -64, 0},
       0.0f,
       {0.9995f, 0.0011f, 0},
       {0, -1, 0},
       1},
      {"an axis twice as long", {0, 0, 0}, {64, 0, 0}, {0, -64, 0}, 0.0f, {2, 0, 0}, {0, -1, 0}, 1},
      {"a diagonal first edge",
       {0, 0, 0},
       {64, 64, 0},
       {64, 0, 0},
       0.0f,
       {0.707f, 0.707f, 0},
       {0.707f, -0.707f, 0},
       1},
      // A wall facing -x: the west row, s along y, t along -z.
      {"a wall", {0, 0, 0}, {0, 64, 0}, {0, 0, 64}, 0.0f, {0, 1, 0}, {0, 0, -1}, 0},
      {"a wall, the axes of a floor",
       {0, 0, 0},
       {0, 64, 0},
       {0, 0, 64},
       0.0f,
       {1, 0, 0},
       {0, -1, 0},
       1},
      // On 45 degrees the earlier row of floor, ceiling, west, east, south, north wins.
      {"a 45 degree slope", {0, 0, 0}, {64, 0, 0}, {0, -64, 64}, 0.0f, {1, 0, 0}, {0, -1, 0}, 0},
      // No plane: compilers show no texture on it, so it has none to move.
      {"points on one line", {0, 0, 0}, {64, 0, 0}, {128, 0, 0}, 0.0f, {0, 0, 0}, {0, 0, 0}, 0},
      {"coincident points", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0.0f, {0, 0, 0}, {0, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.moves, face_texture_moves(c.p1, c.p2, c.p3, c.rotation, c.u_axis, c.v_axis));
  }
}

// The pass counts a face as moved in the plain conversion only: not with keep_alignment, not
// when it is copied as it is, not when its line does not read.
TEST(FaceTextureMoves, CountsInThePlainConversionOnly) {
  const std::string head = "{\n\"classname\" \"worldspawn\"\n";
  const struct {
    const char* line;
    unsigned long long moved;  // in the plain conversion without a target
  } cases[] = {
      {"( 0 0 0 ) ( 64 0 0 ) ( 0 -64 0 ) t 0 0 0 1 1", 0},
      {"( 0 0 0 ) ( 64 0 0 ) ( 0 -64 0 ) t 16 -8 0 0.5 2 0 0 0", 0},  // offsets, scales
      {"( 0 0 0 ) ( 64 0 0 ) ( 0 64 0 ) t 0 0 0 1 1", 1},
      {"( 0 0 0 ) ( 64 0 0 ) ( 0 -64 0 ) t 0 0 15 1 1", 1},
      {"( 0 0 0 ) ( 64 0 0 ) ( 0 -64 0 ) t [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1", 0},
      {"( 0 0 0 ) ( 64 0 0 ) ( 0 -64 0 ) t [ 0.8660254 0.5 0 0 ] [ 0.5 -0.8660254 0 0 ] 30 1 1", 0},
      {"( 0 0 0 ) ( 64 0 0 ) ( 0 -64 0 ) t [ 0.8660254 0.5 0 0 ] [ 0.5 -0.8660254 0 0 ] 0 1 1", 1},
      {"( 0 0 0 ) ( 64 0 0 ) ( 0 -64 0 ) t [ 1 0 0 0 ] [ 0.6 -0.8 0 0 ] 0 1 1", 1},  // sheared
      {"( 0 0 0 ) ( 64 0 0 ) ( 0 64 0 ) t 0 0", 0},  // does not read
  };
  auto moved_in = [&](const std::string& line, convert_options options) {
    std::string map = head + line + "\n}\n";
    std::FILE* input = fmemopen(map.data(), map.size(), "rb");
    map_input map_head;
    EXPECT_EQ(pass_completed, begin_map_input(&map_head, input).status);
    std::FILE* output = std::tmpfile();
    pass_result result =
        convert_map_lines_with(&map_head, output, pass_threads{0, default_batch_size}, options);
    end_map_input(&map_head);
    std::fclose(input);
    std::fclose(output);
    return result.faces.texture_moved;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::string line = c.line;
    target_layout own = line.find('[') != std::string::npos ? target_valve220 : target_standard;
    target_layout other = own == target_valve220 ? target_standard : target_valve220;
    EXPECT_EQ(c.moved, moved_in(line, convert_options{0, target_automatic}));
    EXPECT_EQ(c.moved, moved_in(line, convert_options{0, other}));
    EXPECT_EQ(0u, moved_in(line, convert_options{1, target_automatic}));
    EXPECT_EQ(0u, moved_in(line, convert_options{0, own}));  // copied as it is
  }
}

}  // namespace
