// The conversion with keep_alignment, measured on real maps with the projection check: the
// texture coordinates of every face at every vertex, before and after.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "face_line.h"
#include "map_pass.h"
#include "projection_check.h"
#include "real_maps.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

// Converts a whole map in the process, as map220 does; *report, when given, gets the faces that
// could not keep their alignment.
std::string convert(const std::string& text, int keep_alignment, alignment_report* report = {}) {
  std::FILE* in = std::tmpfile();
  std::FILE* out = std::tmpfile();
  EXPECT_TRUE(in != nullptr && out != nullptr);
  std::string result;
  if (in != nullptr && out != nullptr) {
    EXPECT_EQ(text.size(), std::fwrite(text.data(), 1, text.size(), in));
    std::rewind(in);
    pass_result converted =
        convert_map_stream(in, out, convert_options{.keep_alignment = keep_alignment});
    EXPECT_EQ(pass_completed, converted.status);
    if (report != nullptr) {
      *report = converted.alignment;
    }
    std::rewind(out);
    char buffer[1 << 16];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, out)) > 0;) {
      result.append(buffer, got);
    }
  }
  if (in != nullptr) {
    std::fclose(in);
  }
  if (out != nullptr) {
    std::fclose(out);
  }
  return result;
}

// The maps with faces in the standard layout.
const real_map standard_maps[] = {
    {REAL_MAP_DIR, "dm1.map"},
    {REAL_MAP_DIR, "komap1.map"},
    {REAL_MAP_DIR, "q2_tjunc_matrix.map"},
    {REAL_MAP_DIR, "mixedFormats.map"},
    {SHARED_MAP_DIR, "kingpin-sdk/bar_sy.map"},
    {SHARED_MAP_DIR, "kingpin-sdk/rival_teams.map"},
    {SHARED_MAP_DIR, "kingpin-sdk/rtpv20.map"},
    {SHARED_MAP_DIR, "kingpin-sdk/sr1.map"},
    {SHARED_MAP_DIR, "darkradiant/brush_with_transform.map"},
    {SHARED_MAP_DIR, "ericw-tools/base1-test.map"},
    {SHARED_MAP_DIR, "ericw-tools/h2rotate.map"},
    {SHARED_MAP_DIR, "ericw-tools/hl_light_black.map"},
    {SHARED_MAP_DIR, "ericw-tools/light_general.map"},
    {SHARED_MAP_DIR, "ericw-tools/light_q2_translucent_shadow.map"},
    {SHARED_MAP_DIR, "netradiant-custom/TstMaps/sput.map"},
    {SHARED_MAP_DIR, "netradiant-custom/base_winding.map"},
    {SHARED_MAP_DIR, "netradiant-custom/patch_seam.map"},
    {SHARED_MAP_DIR, "q2-source-archive/coopordie-0.6/startmap.map"},
    {SHARED_MAP_DIR, "q2-source-archive/coopordie-10.04/startmap.map"},
    {SHARED_MAP_DIR, "quake-map-source/e1m1.map"},
    {SHARED_MAP_DIR, "quake-map-source/e3m5.map"},
    {SHARED_MAP_DIR, "trenchbroom/Heretic2Quark.map"},
    {SHARED_MAP_DIR, "trenchbroom/initial_neverball_map.map"},
    {SHARED_MAP_DIR, "trenchbroom/rtz_q1.map"},
};

// The maps with faces in the Valve 220 layout.
const real_map valve_maps[] = {
    {REAL_MAP_DIR, "64u_rabbit.map"},
    {REAL_MAP_DIR, "insane.map"},
    {REAL_MAP_DIR, "islesofdread1.map"},
    {REAL_MAP_DIR, "mixedFormats.map"},
    {REAL_MAP_DIR, "q2_lightmap_custom_scale.map"},
    {SHARED_MAP_DIR, "ericw-tools/LibreQuake/e3m4.map"},
    {SHARED_MAP_DIR, "ericw-tools/hl_currents.map"},
    {SHARED_MAP_DIR, "ericw-tools/invalid_texture_axes.map"},
    {SHARED_MAP_DIR, "ericw-tools/light_q2_emissive_cube.map"},
    {SHARED_MAP_DIR, "ericw-tools/q2_areaportal.map"},
    {SHARED_MAP_DIR, "ericw-tools/q2_hdrtest.map"},
    {SHARED_MAP_DIR, "ericw-tools/q2_light_translucency.map"},
    {SHARED_MAP_DIR, "ericw-tools/qbspfeatures.map"},
    {SHARED_MAP_DIR, "msrevive/NewDeralia.map"},
    {SHARED_MAP_DIR, "supermatt-q2maps/poc_2024-07-26.map"},
    {SHARED_MAP_DIR, "supermatt-q2maps/smctf1.map"},
    {SHARED_MAP_DIR, "supermatt-q2maps/smdm3.map"},
    {SHARED_MAP_DIR, "trenchbroom/valveFormatMapWithoutFormatTag.map"},
};

// The original text of a map, or a skip when the machine does not have it.
#define READ_MAP_OR_SKIP(text)                           \
  std::string text;                                      \
  {                                                      \
    std::string path = map_path(GetParam());             \
    if (!fs::exists(path)) {                             \
      GTEST_SKIP() << path << " is not on this machine"; \
    }                                                    \
    text = read_file(path);                              \
  }

// The faces of one original layout that are off by more than the tolerance, as a table.
std::string failing_faces(const map_comparison& comparison, int kind, int count_sheared,
                          const std::string& original, const std::string& converted,
                          std::size_t* count) {
  std::string table;
  *count = 0;
  for (const face_comparison& face : comparison.faces) {
    if (face.original_kind != kind || !face.compared || face.sheared != count_sheared ||
        face.error <= texel_tolerance) {
      continue;
    }
    if (++*count <= 10) {
      char head[128];
      std::snprintf(head, sizeof head, "line %zu: %.6g texel%s\n", face.original_line, face.error,
                    face.row_moved ? " (its points as written pick another base row)" : "");
      table += head;
      table += "  < " + std::string(line_text(original, face.original_line)) + "\n";
      table += "  > " + std::string(line_text(converted, face.converted_line)) + "\n";
    }
  }
  return table;
}

// Most faces of a real map have vertices: a checker whose clipping lost them would pass anything.
void expect_vertices_found(const layout_summary& summary) {
  EXPECT_GT(summary.compared, 0u);
  EXPECT_GE(static_cast<double>(summary.compared), 0.95 * static_cast<double>(summary.valid))
      << summary.compared << " of " << summary.valid
      << " faces with a valid projection have vertices";
}

class StandardMapTest : public testing::TestWithParam<real_map> {};

TEST_P(StandardMapTest, KeepsEveryValidFaceWithinATexelHundredthGoingToValve) {
  READ_MAP_OR_SKIP(original);
  std::string converted = convert(original, 1);
  map_comparison comparison = compare_maps(original, converted);
  ASSERT_EQ("", comparison.problem);
  expect_vertices_found(comparison.from_standard);
  std::size_t failing = 0;
  std::string table = failing_faces(comparison, face_standard, 0, original, converted, &failing);
  EXPECT_EQ(0u, failing) << "of " << comparison.from_standard.compared << " faces:\n" << table;
}

// Standard to Valve 220 and back, both with the option: the fields come back as written, to the
// float precision of their texts.
testing::AssertionResult same_float(double expected, double got, double period) {
  auto a = static_cast<float>(expected);
  auto b = static_cast<float>(got);
  double difference = static_cast<double>(a) - static_cast<double>(b);
  if (period > 0) {
    difference = std::remainder(difference, period);
  }
  double size = std::fmax(std::fabs(static_cast<double>(a)), std::fabs(static_cast<double>(b)));
  double ulp = static_cast<double>(std::nextafter(static_cast<float>(size), INFINITY)) - size;
  if (std::fabs(difference) <= 4 * ulp) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << expected << " came back as " << got;
}

TEST_P(StandardMapTest, RoundTripGivesBackOffsetsRotationAndScales) {
  READ_MAP_OR_SKIP(original);
  std::string back = convert(convert(original, 1), 1);
  brush_map before = read_brush_map(original);
  brush_map after = read_brush_map(back);
  ASSERT_EQ(before.brushes.size(), after.brushes.size());
  std::size_t checked = 0;
  std::size_t failing = 0;
  std::string table;
  for (std::size_t b = 0; b < before.brushes.size(); ++b) {
    ASSERT_EQ(before.brushes[b].faces.size(), after.brushes[b].faces.size());
    for (std::size_t f = 0; f < before.brushes[b].faces.size(); ++f) {
      const map_face& face = before.brushes[b].faces[f];
      const map_face& again = after.brushes[b].faces[f];
      if (face.kind != face_standard || !has_valid_projection(face)) {
        continue;
      }
      ++checked;
      auto scale = [](double value) { return value == 0 ? 1.0 : value; };
      testing::AssertionResult same =
          again.kind != face_standard ? testing::AssertionFailure() << "not standard" : [&] {
            for (testing::AssertionResult r :
                 {same_float(face.offset[0], again.offset[0], 0),
                  same_float(face.offset[1], again.offset[1], 0),
                  same_float(face.rotation, again.rotation, 360),
                  same_float(scale(face.scale[0]), scale(again.scale[0]), 0),
                  same_float(scale(face.scale[1]), scale(again.scale[1]), 0)}) {
              if (!r) {
                return r;
              }
            }
            return testing::AssertionSuccess();
          }();
      if (!same && ++failing <= 10) {
        table += "line " + std::to_string(face.line) + ": " + same.message() + "\n  < " +
                 std::string(line_text(original, face.line)) + "\n  > " +
                 std::string(line_text(back, again.line)) + "\n";
      }
    }
  }
  EXPECT_GT(checked, 0u);
  EXPECT_EQ(0u, failing) << "of " << checked << " faces:\n" << table;
}

INSTANTIATE_TEST_SUITE_P(Maps, StandardMapTest, testing::ValuesIn(standard_maps), test_name);

class ValveMapTest : public testing::TestWithParam<real_map> {};

TEST_P(ValveMapTest, KeepsEveryFaceThatIsNotShearedWithinATexelHundredthGoingToStandard) {
  READ_MAP_OR_SKIP(original);
  alignment_report report{};
  std::string converted = convert(original, 1, &report);
  map_comparison comparison = compare_maps(original, converted);
  ASSERT_EQ("", comparison.problem);
  const layout_summary& summary = comparison.from_valve;
  expect_vertices_found(summary);
  std::size_t failing = 0;
  std::string table = failing_faces(comparison, face_valve, 0, original, converted, &failing);
  EXPECT_EQ(0u, failing) << "of " << summary.exact_compared << " faces that are not sheared:\n"
                         << table;

  // The sheared faces can only come near: how near, for the record.
  std::size_t sheared_off = 0;
  std::string sheared = failing_faces(comparison, face_valve, 1, original, converted, &sheared_off);
  RecordProperty("sheared_faces", std::to_string(summary.sheared));
  RecordProperty("sheared_faces_off", std::to_string(sheared_off));
  RecordProperty("fitted_by_the_tool", std::to_string(report.fitted));
  std::printf(
      "%s: %zu of %zu faces sheared, %zu of them beyond %.2f texel; the tool fitted %llu\n%s",
      map_path(GetParam()).c_str(), summary.sheared, summary.faces, sheared_off, texel_tolerance,
      report.fitted, sheared.c_str());
}

INSTANTIATE_TEST_SUITE_P(Maps, ValveMapTest, testing::ValuesIn(valve_maps), test_name);

// Without the option the texture axes follow the first edge, and the check sees most faces of a
// Kingpin map move (it is what the option is for; it also shows that the check can fail).
TEST(ProjectionCheck, SeesTheTexturesMoveWithoutTheOption) {
  std::string path = std::string(SHARED_MAP_DIR) + "/kingpin-sdk/bar_sy.map";
  if (!fs::exists(path)) {
    GTEST_SKIP() << path << " is not on this machine";
  }
  std::string original = read_file(path);
  map_comparison comparison = compare_maps(original, convert(original, 0));
  ASSERT_EQ("", comparison.problem);
  const layout_summary& summary = comparison.from_standard;
  EXPECT_EQ(5145u, summary.faces);
  EXPECT_LT(static_cast<double>(summary.within), 0.2 * static_cast<double>(summary.compared));
}

// A box from (0 0 0) to (128 64 32), every face's points in the order that makes its normal
// point out of the box.
const char* const box_faces[] = {
    "( 128 0 32 ) ( 0 0 32 ) ( 0 64 32 ) top 16 8 90 2 0.5",
    "( 0 64 0 ) ( 0 0 0 ) ( 128 0 0 ) bottom 0 0 0 1 1",
    "( 128 64 0 ) ( 128 0 0 ) ( 128 0 32 ) east 4 -2 30 -1 0",
    "( 0 0 32 ) ( 0 0 0 ) ( 0 64 0 ) west 0 0 0 1 1",
    "( 0 64 32 ) ( 0 64 0 ) ( 128 64 0 ) north 0 0 0 1 1",
    "( 128 0 0 ) ( 0 0 0 ) ( 0 0 32 ) south 0 0 0 1 1",
};

std::string box_map(const char* top_face) {
  std::string text = "{\n\"classname\" \"worldspawn\"\n{\n";
  text += top_face;
  text += "\n";
  for (std::size_t i = 1; i < std::size(box_faces); ++i) {
    text += std::string(box_faces[i]) + "\n";
  }
  return text + "}\n}\n";
}

int has_vertex(const std::vector<point3>& vertices, const point3& x) {
  for (const point3& v : vertices) {
    if (std::fabs(v[0] - x[0]) < 1e-9 && std::fabs(v[1] - x[1]) < 1e-9 &&
        std::fabs(v[2] - x[2]) < 1e-9) {
      return 1;
    }
  }
  return 0;
}

TEST(ProjectionCheck, FindsTheCornersOfABox) {
  brush_map map = read_brush_map(box_map(box_faces[0]));
  ASSERT_EQ(1u, map.brushes.size());
  const map_brush& box = map.brushes[0];
  ASSERT_EQ(6u, box.faces.size());
  EXPECT_EQ(4u, box.faces[0].line);
  // Each face's normal points out, and the face has its four corners.
  const point3 normals[] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
  const double distances[] = {32, 0, 128, 0, 64, 0};
  for (std::size_t f = 0; f < 6; ++f) {
    face_plane plane = plane_of(box.faces[f]);
    EXPECT_EQ(normals[f], plane.normal) << box_faces[f];
    EXPECT_EQ(distances[f], plane.distance) << box_faces[f];
    EXPECT_EQ(4u, face_vertices(box, f).size()) << box_faces[f];
  }
  std::vector<point3> top = face_vertices(box, 0);
  for (const point3& corner :
       {point3{0, 0, 32}, point3{128, 0, 32}, point3{128, 64, 32}, point3{0, 64, 32}}) {
    EXPECT_TRUE(has_vertex(top, corner)) << corner[0] << " " << corner[1] << " " << corner[2];
  }
  // A brush open to one side leaves its faces unbounded: no vertices to compare.
  map_brush open = box;
  open.faces.pop_back();
  EXPECT_TRUE(face_vertices(open, 0).empty());
}

TEST(ProjectionCheck, ProjectsStandardFacesByTheirBaseRowTurnedAndScaled) {
  brush_map map = read_brush_map(box_map(box_faces[0]));
  const map_brush& box = map.brushes[0];
  double s = 0;
  double t = 0;
  // The top: floor row, s (1 0 0) and t (0 -1 0) turned 90 degrees to (0 1 0) and (1 0 0),
  // divided by 2 and 0.5; at (128 64 32): s = 64 / 2 + 16, t = 128 * 2 + 8.
  texture_at(projection_of(box.faces[0]), {128, 64, 32}, &s, &t);
  EXPECT_NEAR(48, s, 1e-9);
  EXPECT_NEAR(264, t, 1e-9);
  // The east side (normal +x, the west row): s (0 1 0) and t (0 0 -1) turned 30 degrees to
  // (0 c h) and (0 h -c), c = cos 30, h = 1/2, divided by -1 and 0 (as 1); at (128 64 32):
  // s = -(64 c + 32 h) + 4 = -12 - 32 sqrt 3, t = 64 h - 32 c - 2 = 30 - 16 sqrt 3.
  texture_at(projection_of(box.faces[2]), {128, 64, 32}, &s, &t);
  EXPECT_NEAR(-12 - 32 * std::sqrt(3.0), s, 1e-9);
  EXPECT_NEAR(30 - 16 * std::sqrt(3.0), t, 1e-9);
}

TEST(ProjectionCheck, BreaksTiesBetweenRowsTowardsTheEarlierRow) {
  double h = std::sqrt(0.5);
  struct row_case {
    point3 normal;
    int row;
  } cases[] = {
      {{0, 0, 1}, 0}, {{0, 0, -1}, 1},  {{1, 0, 0}, 2},   {{-1, 0, 0}, 3},
      {{0, 1, 0}, 4}, {{0, -1, 0}, 5},  {{h, 0, h}, 0},   {{h, 0, -h}, 1},
      {{h, h, 0}, 2}, {{-h, -h, 0}, 3}, {{0, -h, -h}, 1}, {{0.6, 0.8, 0}, 4},
  };
  for (const row_case& c : cases) {
    EXPECT_EQ(c.row, base_row(c.normal)) << c.normal[0] << " " << c.normal[1] << " " << c.normal[2];
  }
}

TEST(ProjectionCheck, ComparesAMapWithItsConversionAtTheVertices) {
  std::string original = box_map(box_faces[0]);
  // The same texture in Valve 220: u (0 1 0) / 2 and v (1 0 0) / 0.5, the rotation unused.
  std::string same =
      box_map("( 128 0 32 ) ( 0 0 32 ) ( 0 64 32 ) top [ 0 1 0 16 ] [ 1 0 0 8 ] 0 2 0.5");
  map_comparison comparison = compare_maps(original, same);
  ASSERT_EQ("", comparison.problem);
  ASSERT_EQ(6u, comparison.faces.size());
  EXPECT_EQ(6u, comparison.from_standard.within);
  EXPECT_NEAR(0, comparison.faces[0].error, 1e-9);
  // Moved by 0.02 texel along s, or turned a little: the whole face is off.
  std::string moved =
      box_map("( 128 0 32 ) ( 0 0 32 ) ( 0 64 32 ) top [ 0 1 0 16.02 ] [ 1 0 0 8 ] 0 2 0.5");
  comparison = compare_maps(original, moved);
  EXPECT_NEAR(0.02, comparison.faces[0].error, 1e-9);
  EXPECT_EQ(5u, comparison.from_standard.within);
  EXPECT_EQ(4u, comparison.from_standard.worst_line);
  std::string turned = box_map("( 128 0 32 ) ( 0 0 32 ) ( 0 64 32 ) top 16 8 90.01 2 0.5");
  EXPECT_GT(compare_maps(original, turned).faces[0].error, texel_tolerance);
  std::string invalid =
      box_map("( 128 0 32 ) ( 0 0 32 ) ( 0 64 32 ) top [ 0 0 0 16 ] [ 1 0 0 8 ] 0 2 0.5");
  EXPECT_TRUE(std::isinf(compare_maps(original, invalid).faces[0].error));
  // A conversion with a brush more or less is not compared.
  EXPECT_NE("", compare_maps(original, original + "{\n{\n" + box_faces[1] + "\n}\n}\n").problem);
}

TEST(ProjectionCheck, TellsValidAndShearedValveFaces) {
  struct face_case {
    const char* text;
    int valid;
    int sheared;
  } cases[] = {
      {"( 0 0 0 ) ( 0 1 0 ) ( 1 0 0 ) t [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1", 1, 0},
      // Sheared along the normal only: moved along it the axes are at right angles.
      {"( 0 0 0 ) ( 0 1 0 ) ( 1 0 0 ) t [ 1 0 0 0 ] [ 0 -1 1 0 ] 0 1 1", 1, 0},
      {"( 0 0 0 ) ( 0 1 0 ) ( 1 0 0 ) t [ 1 0 0 0 ] [ 0.5 -1 0 0 ] 0 1 1", 1, 1},
      // A slanted plane (normal (1 0 1) / sqrt 2, the floor row by the tie): u along the slope
      // moves to (1.414 0 0), at right angles to v (0 1 0); u (1 1 -1) moves to (2 1 0).
      {"( 0 0 0 ) ( 0 1 0 ) ( 1 0 -1 ) t [ 0.707 0 -0.707 0 ] [ 0 1 0 0 ] 0 1 1", 1, 0},
      {"( 0 0 0 ) ( 0 1 0 ) ( 1 0 -1 ) t [ 1 1 -1 0 ] [ 0 1 0 0 ] 0 1 1", 1, 1},
      // An axis along the normal gives the face no texture gradient: no standard fields do.
      {"( 0 0 0 ) ( 0 1 0 ) ( 1 0 0 ) t [ 0 0 1 0 ] [ 0 -1 0 0 ] 0 1 1", 1, 1},
      {"( 0 0 0 ) ( 1 1 1 ) ( 2 2 2 ) t [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1", 0, 0},
      {"( 0 0 0 ) ( 0 1 0 ) ( 1 0 0 ) t [ 0 0 0 0 ] [ 0 -1 0 0 ] 0 1 1", 0, 0},
      {"( 0 0 0 ) ( 0 1 0 ) ( 1 0 0 ) t [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 nan 1", 0, 0},
      {"( 0 0 0 ) ( 0 1 0 ) ( 1 0 0 ) t [ 1 0 0 inf ] [ 0 -1 0 0 ] 0 1 1", 0, 0},
      {"( 0 0 0 ) ( 0 1 0 ) ( 1 0 0 ) t [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 0 0", 1, 0},
      {"( 0 0 0 ) ( 0 1 0 ) ( 1 0 0 ) t 0 0 0 1 1", 1, 0},
      {"( 0 0 0 ) ( 0 1 0 ) ( 1 0 0 ) t 0 0 nan 1 1", 0, 0},
      {"( 0 0 0 ) ( 0 1 0 ) ( 1 0 0 ) t 0 0 0 1", 0, 0},
  };
  for (const face_case& c : cases) {
    map_face face = read_face_text(c.text);
    EXPECT_EQ(c.valid, has_valid_projection(face)) << c.text;
    EXPECT_EQ(c.sheared, is_sheared(face)) << c.text;
  }
}

}  // namespace

namespace {

// The largest |ds|, |dt| between a face text and its conversion at the given points.
double texture_error_at(const std::string& original, const std::string& converted,
                        const std::vector<point3>& points) {
  texture_projection before = projection_of(read_face_text(original));
  texture_projection after = projection_of(read_face_text(converted));
  double error = 0;
  for (const point3& x : points) {
    error = std::max(error, texture_difference(before, after, x));
  }
  return error;
}

std::string converted_face(std::size_t (*conversion)(std::string_view, char*, alignment_result*),
                           const std::string& face, alignment_result* result) {
  char out[output_buffer_size];
  return std::string(out, conversion(face, out, result));
}

}  // namespace

// Faces where the float steps of the written numbers matter: a rotation field far beyond one
// turn, a large face at a small scale whose own rotation field is a few digits short, a sheared
// face far from the origin, a coordinate of seven digits that a float does not hold. Each keeps
// its texture at its three points, or, fitted, at their centroid.
TEST(KeepAlignment, KeepsTheTextureWhereFloatStepsMatter) {
  const struct {
    const char* face;
    alignment_result result;
  } cases[] = {
      {"( 0 0 64 ) ( 64 0 64 ) ( 0 64 64 ) tex [ 1 0 0 0 ] [ 0 -1 0 0 ] 1000000000 1 1",
       alignment_exact},
      {"( -1625.683 3119.345 2184.865 ) ( -3621.336 -3101.895 -3546.028 ) ( -2236.437 1684.983 "
       "2166.498 ) tex [ 0 0.9645091 0.2640495 132.54312 ] [ 0 0.2640495 -0.9645091 -219.84267 ] "
       "-344.6895 0.125 1",
       alignment_exact},
      {"( -237.400 259.049 -2736.891 ) ( 641.443 3863.576 -1804.452 ) ( 3040.661 2130.391 "
       "850.665 ) tex [ 0.668894172 0.113869019 0.73458457 -425.60849 ] [ -0.0719228759 "
       "0.993475378 -0.088508904 115.540848 ] 332.564789 0.125 1",
       alignment_fitted},
      {"( 0 0 0 )\t( 64 0.0009765629 0 ) ( 0 64 0 ) tex 0 0 0 1 1", alignment_exact},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.face);
    std::string face = c.face;
    map_face read = read_face_text(face);
    int is_valve = read.kind == face_valve;
    alignment_result result = alignment_unread;
    std::string line = converted_face(
        is_valve ? valve_face_to_standard_aligned : standard_face_to_valve_aligned, face, &result);
    EXPECT_EQ(c.result, result) << line;
    // The points as the converted line carries them.
    map_face written = read_face_text(line);
    std::vector<point3> points(written.points, written.points + 3);
    if (result == alignment_fitted) {
      point3 centre;
      for (std::size_t i = 0; i < 3; ++i) {
        centre[i] = (points[0][i] + points[1][i] + points[2][i]) / 3;
      }
      points = {centre};
    }
    // A rotation near -345 is held by a float to 1.5e-5 degrees: 0.007 texel at 3600 units
    // from the origin at scale 1/8, as the line's own rotation field itself gives it.
    EXPECT_LT(texture_error_at(face, line, points), texel_tolerance) << line;
  }
}
