// Which faces the plain conversion shows with their texture moved: the axes it writes, or starts
// from, against those compilers take from the standard line.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "face_fields.h"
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
      // |n.y| of the normal above |n.z| by a last bit, which its scaling by 1 / |n| rounds
      // away: compilers take the earlier row of the tie, the floor.
      {"a near tie, the floor's axes",
       {-209640.359375f, 0, 0},
       {-0.005313231144100428f, -4.506923198699951f, -74.08090209960938f},
       {-209640.359375f, -148.16180419921875f, -148.16180419921875f},
       0.0f,
       {1, 0, 0},
       {0, -1, 0},
       0},
      {"a near tie, the north wall's axes",
       {-209640.359375f, 0, 0},
       {-0.005313231144100428f, -4.506923198699951f, -74.08090209960938f},
       {-209640.359375f, -148.16180419921875f, -148.16180419921875f},
       0.0f,
       {1, 0, 0},
       {0, 0, -1},
       1},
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
    EXPECT_EQ(c.moved, moved_in(line, convert_options{}));
    EXPECT_EQ(c.moved, moved_in(line, convert_options{.target = other}));
    EXPECT_EQ(0u, moved_in(line, convert_options{.keep_alignment = 1}));
    EXPECT_EQ(0u, moved_in(line, convert_options{.target = own}));  // copied as it is
  }
}

// The quick test decides most faces by itself, by rules of its own for quarter turns and for axes
// that miss every rotation; it must give face_texture_moves's answer on every face. The table
// crosses planes (each row of the base axes, the ties between rows, none at all, numbers that are
// not finite) with rotations (quarter turns written every way, turns beyond the quick range, near
// and far from quarter turns) and axis pairs (world axes, turned axes, each nudged to either side
// of the tolerance, alone or together).
TEST(FaceTextureMovesQuickly, AgreesWithTheGeneralTestOnATableOfFaces) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    vector3 p1, p2, p3;
  } planes[] = {
      {{0, 0, 0}, {64, 0, 0}, {0, -64, 0}},     // floor
      {{0, 0, 0}, {64, 0, 0}, {0, 64, 0}},      // ceiling
      {{0, 0, 0}, {0, 64, 0}, {0, 0, 64}},      // a wall facing -x
      {{0, 0, 0}, {64, 0, 0}, {0, 0, 64}},      // a wall facing y
      {{0, 0, 0}, {64, 0, 0}, {0, -64, 64}},    // 45 degrees between floor and wall
      {{0, 0, 0}, {0, 64, 0}, {64, 0, 64}},     // 45 degrees between x and z
      {{0, 0, 0}, {64, -64, 0}, {0, 0, 64}},    // 45 degrees between x and y
      {{0, 0, 0}, {64, -64, 0}, {64, 0, -64}},  // x, y and z alike
      {{-1344, 704, 832}, {-1088, 704, 832}, {-1344, 1088, 840}},  // nearly a floor
      {{0, 0, 0}, {64, 0, 0}, {128, 0, 0}},                        // points on one line
      {{3e38f, 0, 0}, {-3e38f, 0, 0}, {0, 3e38f, 0}},              // differences beyond a float
      {{0, 0, inf}, {64, 0, 0}, {0, -64, 0}},
      {{0, nan, 0}, {64, 0, 0}, {0, -64, 0}},
  };
  const float rotations[] = {0.0f,    -0.0f,  90.0f,   180.0f,  270.0f, -90.0f,     -180.0f,
                             -270.0f, 360.0f, -360.0f, 450.0f,  1e6f,   -999990.0f, 1e7f,
                             3e38f,   12.34f, 22.5f,   45.0f,   -22.5f, 0.05f,      0.1f,
                             0.2f,    89.95f, 90.06f,  1000.5f, 30.0f,  inf,        nan};
  // Axis pairs: (c e_i + s e_j, s e_i - c e_j) for the turns below on every ordered pair of world
  // axes, each with its signs flipped, and each nudged.
  std::vector<std::pair<vector3, vector3>> axes;
  auto along = [](int axis, float value, vector3* v) {
    (axis == 0 ? v->x : axis == 1 ? v->y : v->z) += value;
  };
  const float turns[][2] = {{1.0f, 0.0f},          {0.0f, 1.0f},           {0.866025f, 0.5f},
                            {0.976878f, 0.21388f}, {0.707107f, 0.707107f}, {0.9995f, 0.0009f},
                            {0.9995f, 0.0011f},    {0.0004f, 0.9999f},     {0.0006f, 0.9999f},
                            {1.0f, 0.00075f}};  // within the tolerance at a tenth of a degree
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      if (i == j) {
        continue;
      }
      for (const auto& t : turns) {
        for (float sign : {1.0f, -1.0f}) {
          vector3 u{0, 0, 0};
          vector3 v{0, 0, 0};
          along(i, sign * t[0], &u);
          along(j, sign * t[1], &u);
          along(i, t[1], &v);
          along(j, -t[0], &v);
          axes.push_back({u, v});
          for (float nudge : {0.0009f, -0.0011f}) {
            vector3 nudged = v;
            along(3 - i - j, nudge, &nudged);
            axes.push_back({u, nudged});
            nudged = v;
            along(j, nudge, &nudged);
            axes.push_back({u, nudged});
            vector3 both = u;  // u_i and v_j off the same way: each within, the pair twice
            along(i, nudge, &both);
            axes.push_back({both, nudged});
          }
        }
      }
    }
  }
  axes.push_back({{0, 0, 0}, {0, 0, 0}});
  axes.push_back({{1, 0, inf}, {0, -1, 0}});
  axes.push_back({{1, 0, 0}, {nan, -1, 0}});
  int moved = 0;
  int kept = 0;
  for (const auto& plane : planes) {
    for (float rotation : rotations) {
      for (const auto& [u, v] : axes) {
        int moves = face_texture_moves(plane.p1, plane.p2, plane.p3, rotation, u, v);
        ASSERT_EQ(moves, face_texture_moves_quickly(plane.p1, plane.p2, plane.p3, rotation, u, v))
            << "( " << plane.p1.x << " " << plane.p1.y << " " << plane.p1.z << " ) ( " << plane.p2.x
            << " " << plane.p2.y << " " << plane.p2.z << " ) ( " << plane.p3.x << " " << plane.p3.y
            << " " << plane.p3.z << " ) rotation " << rotation << " [ " << u.x << " " << u.y << " "
            << u.z << " ] [ " << v.x << " " << v.y << " " << v.z << " ]";
        ++(moves ? moved : kept);
      }
    }
  }
  // Both answers are well represented, so that neither path goes unchecked.
  EXPECT_GT(moved, 1000);
  EXPECT_GT(kept, 100);
}

// The face lines of every real map, in tests/maps and in the shared map folder where there is one.
std::vector<std::string> real_face_lines() {
  std::vector<std::string> lines;
  for (const char* folder : {REAL_MAP_DIR, SHARED_MAP_DIR}) {
    if (!std::filesystem::is_directory(folder)) {
      continue;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      if (entry.path().extension() != ".map") {
        continue;
      }
      std::ifstream in(entry.path(), std::ios::binary);
      for (std::string line; std::getline(in, line);) {
        std::size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line[first] == '(' && line.size() < max_face_text) {
          lines.push_back(line.substr(first));
        }
      }
    }
  }
  return lines;
}

// On every face of the real maps, and on each standard face converted to Valve 220, the count of
// the plain conversion, from its own reading and the quick test, is face_texture_moves of the
// numbers the general readers take: of the axes written against the standard line read, and of a
// Valve 220 line's own axes against the standard line written.
TEST(FaceTextureMovesQuickly, CountsAsTheGeneralTestOnTheRealMaps) {
  std::vector<std::string> lines = real_face_lines();
  ASSERT_FALSE(lines.empty());  // tests/maps holds some at least
  int faces = 0;
  int moved[2] = {0, 0};
  char out[output_buffer_size];
  char back[output_buffer_size];
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    std::string valve_line = line;
    standard_face standard;
    if (read_standard_face(line, &standard)) {
      vector3 u;
      vector3 v;
      derive_texture_axes(standard.p1, standard.p2, standard.p3, &u, &v);
      int expected =
          face_texture_moves(standard.p1, standard.p2, standard.p3, standard.rotation, u, v);
      int moves = -1;
      std::size_t length = standard_face_to_valve(line, out, &moves);
      ASSERT_EQ(expected, moves);
      ASSERT_EQ(expected, face_texture_moves_quickly(standard.p1, standard.p2, standard.p3,
                                                     standard.rotation, u, v));
      moved[0] += moves;
      valve_line.assign(out, length);
    }
    valve_face valve;
    if (read_valve_face(valve_line, &valve)) {
      int expected = face_texture_moves(valve.p1, valve.p2, valve.p3, valve.rotation, valve.u_axis,
                                        valve.v_axis);
      int moves = -1;
      valve_face_to_standard(valve_line, back, &moves);
      ASSERT_EQ(expected, moves);
      ASSERT_EQ(expected, face_texture_moves_quickly(valve.p1, valve.p2, valve.p3, valve.rotation,
                                                     valve.u_axis, valve.v_axis));
      moved[1] += moves;
      ++faces;
    }
  }
  std::printf("%d faces; textures moved: %d to Valve 220, %d to standard\n", faces, moved[0],
              moved[1]);
  EXPECT_GT(moved[0] + moved[1], 0);
}

}  // namespace
