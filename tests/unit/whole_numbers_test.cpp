// Standard lines in whole numbers: the face polygons of a brush, whole points on a face's plane,
// and whole rotations and offsets that keep a texture where it was, measured as a compiler that
// reads points, offsets and rotation with atoi lays it, by the projection check.
#include "whole_numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "face_line.h"
#include "projection_check.h"

namespace {

using brush_lines = std::vector<std::string>;

struct whole_line {
  std::string line;
  whole_outcome outcome;
};

whole_line convert_face(const brush_lines& brush, std::size_t index, whole_conversion conversion) {
  std::vector<std::string_view> texts(brush.begin(), brush.end());
  brush_planes planes;
  read_brush_planes(texts.data(), texts.size(), &planes);
  char out[output_buffer_size];
  whole_outcome outcome{whole_unread, -1, -1.0, alignment_unread, -1};
  std::size_t length = write_whole_face(texts[index], conversion, &planes, index, out, &outcome);
  EXPECT_EQ('\0', out[length]);
  return {std::string(out, length), outcome};
}

std::vector<std::string> words_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) {
    words.push_back(word);
  }
  return words;
}

// 1 when the points, offsets and rotation of a standard line are whole number texts, which atoi
// reads as strtod does.
int has_whole_fields(const std::string& line) {
  std::vector<std::string> w = words_of(line);
  if (w.size() < 21) {
    return 0;
  }
  constexpr std::size_t whole_words[] = {1, 2, 3, 6, 7, 8, 11, 12, 13, 16, 17, 18};
  for (std::size_t at : whole_words) {
    if (w[at].find_first_not_of("-0123456789") != std::string::npos) {
      return 0;
    }
  }
  return 1;
}

// The largest texel distance, at the vertices of face index of the brush, between the original's
// texture and the written line's, by the projection check.
double measured_error(const brush_lines& brush, std::size_t index, const std::string& written) {
  map_brush faces;
  for (const std::string& line : brush) {
    faces.faces.push_back(read_face_text(line));
  }
  std::vector<point3> vertices = face_vertices(faces, index);
  EXPECT_FALSE(vertices.empty());
  texture_projection before = projection_of(faces.faces[index]);
  texture_projection after = projection_of(read_face_text(written));
  EXPECT_TRUE(before.valid && after.valid);
  double error = 0.0;
  for (const point3& vertex : vertices) {
    error = std::max(error, texture_difference(before, after, vertex));
  }
  return error;
}

// A box from (0 0 0) to (x y z), its faces in the Valve 220 layout with the axes an editor gives
// them; the top face last, with the texture fields given.
brush_lines valve_box(int x, int y, int z, const std::string& top) {
  auto point = [](int a, int b, int c) {
    return "( " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " ) ";
  };
  return {
      point(0, y, 0) + point(0, 0, 0) + point(x, 0, 0) + "floor [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1",
      point(0, 0, z) + point(0, 0, 0) + point(0, y, 0) + "wall [ 0 1 0 0 ] [ 0 0 -1 0 ] 0 1 1",
      point(x, y, 0) + point(x, 0, 0) + point(x, 0, z) + "wall [ 0 1 0 0 ] [ 0 0 -1 0 ] 0 1 1",
      point(x, 0, 0) + point(0, 0, 0) + point(0, 0, z) + "wall [ 1 0 0 0 ] [ 0 0 -1 0 ] 0 1 1",
      point(0, y, z) + point(0, y, 0) + point(x, y, 0) + "wall [ 1 0 0 0 ] [ 0 0 -1 0 ] 0 1 1",
      point(x, 0, z) + point(0, 0, z) + point(0, y, z) + top,
  };
}

// A prism over the triangle (0 0) (64 0) (0 64), 64 high; its last face on x + y = 64.
brush_lines prism(const std::string& diagonal) {
  return {
      "( 0 64 0 ) ( 0 0 0 ) ( 64 0 0 ) floor [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1",
      "( 64 0 64 ) ( 0 0 64 ) ( 0 64 64 ) floor [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1",
      "( 0 0 64 ) ( 0 0 0 ) ( 0 64 0 ) wall [ 0 1 0 0 ] [ 0 0 -1 0 ] 0 1 1",
      "( 64 0 0 ) ( 0 0 0 ) ( 0 0 64 ) wall [ 1 0 0 0 ] [ 0 0 -1 0 ] 0 1 1",
      diagonal,
  };
}

struct brush_case {
  const char* name;
  brush_lines brush;
  whole_conversion conversion;
  const char* line;  // the line written for the last face
  whole_result result;
  int plane_moved;
  double error;  // the error at the face's vertices, read with atoi
};

// The line written ends in a blank when it has no trailing part, as every line the tool writes.
// The faces the whole numbers are for, each in a brush that gives its polygon. The error is the
// projection check's of the written line; write_whole_face must report the same.
TEST(WholeNumbers, KeepTexturesNearestWithWholeFields) {
  const brush_case cases[] = {
      // The offsets rounded: 16.7 to 17, -0.5 to the even 0; half a texel is within.
      {"fractional offsets", valve_box(64, 64, 64, "top [ 1 0 0 16.7 ] [ 0 -1 0 -0.5 ] 0 1 1"),
       whole_valve_to_standard_aligned, "( 64 0 64 ) ( 0 0 64 ) ( 0 64 64 ) top 17 0 0 1 1 ",
       whole_within, 0, 0.5},
      // 31 leaves 0.4 degrees, 30 would leave 0.6: across a 4096 unit floor that is still many
      // texels at the corners, with the offsets exact at the centre.
      {"rotation 30.6 on a large face",
       valve_box(4096, 4096, 16,
                 "top [ 0.86074203 0.50904142 0 0 ] [ 0.50904142 -0.86074203 0 0 ] 30.6 1 1"),
       whole_valve_to_standard_aligned, "( 4096 0 16 ) ( 0 0 16 ) ( 0 4096 16 ) top -5 -20 31 1 1 ",
       whole_off, 0, 20.0},
      // Fractional points on x + y = 64: whole points on that plane, around the face's centre.
      {"45 degree face, fractional points on a whole plane",
       prism("( 20.25 43.75 64 ) ( 20.25 43.75 0 ) ( 43.75 20.25 0 ) diagonal "
             "[ 0 1 0 8.25 ] [ 0 0 -1 3.5 ] 0 1 1"),
       whole_valve_to_standard_aligned,
       "( 32 32 96 ) ( 32 32 32 ) ( 96 -32 32 ) diagonal 8 4 0 1 1 ", whole_within, 0, 0.5},
      // These points pick the south row by a rounding step of their normal; whole points on
      // x + y = 64 tie, and the tie goes to the west row, whose fields are written.
      {"whole points tip the base row",
       prism("( 39.9 24.1 64 ) ( 19.7 44.3 0 ) ( 32.4 31.6 0 ) diagonal "
             "[ 1 0 0 8.25 ] [ 0 0 -1 3.5 ] 0 1 1"),
       whole_valve_to_standard_aligned,
       "( 32 32 96 ) ( 32 32 32 ) ( 96 -32 32 ) diagonal 72 4 0 -1 1 ", whole_within, 0, 0.5},
      // No whole point lies on z = 986.6667: the plane moves to 987, the floor texture stays.
      {"axial plane without whole points",
       {"( 0 64 0 ) ( 0 0 0 ) ( 64 0 0 ) floor [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1",
        "( 0 0 64 ) ( 0 0 0 ) ( 0 64 0 ) wall [ 0 1 0 0 ] [ 0 0 -1 0 ] 0 1 1",
        "( 64 64 0 ) ( 64 0 0 ) ( 64 0 64 ) wall [ 0 1 0 0 ] [ 0 0 -1 0 ] 0 1 1",
        "( 64 0 0 ) ( 0 0 0 ) ( 0 0 64 ) wall [ 1 0 0 0 ] [ 0 0 -1 0 ] 0 1 1",
        "( 0 64 64 ) ( 0 64 0 ) ( 64 64 0 ) wall [ 1 0 0 0 ] [ 0 0 -1 0 ] 0 1 1",
        "( 64 0 986.6667 ) ( 0 0 986.6667 ) ( 0 64 986.6667 ) top [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1"},
       whole_valve_to_standard_aligned,
       "( 64 0 987 ) ( 0 0 987 ) ( 0 64 987 ) top 0 0 0 1 1 ",
       whole_within,
       1,
       0.0},
      // Already whole: the same numbers, the scale as its shortest text.
      {"whole Valve 220 face",
       valve_box(64, 64, 64, "top [ 0 1 0 16 ] [ 1 0 0 -32 ] 90 0.25 1 0 0 0"),
       whole_valve_to_standard_aligned,
       "( 64 0 64 ) ( 0 0 64 ) ( 0 64 64 ) top 16 -32 90 0.25 1 0 0 0", whole_within, 0, 0.0},
  };
  for (const brush_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t last = c.brush.size() - 1;
    whole_line got = convert_face(c.brush, last, c.conversion);
    EXPECT_EQ(c.line, got.line);
    EXPECT_EQ(c.result, got.outcome.result);
    EXPECT_EQ(c.plane_moved, got.outcome.plane_moved);
    EXPECT_TRUE(has_whole_fields(got.line));
    double error = measured_error(c.brush, last, got.line);
    EXPECT_NEAR(error, got.outcome.error, 1e-6);
    EXPECT_NEAR(c.error, error, 1e-3);
  }
}

// A standard line with a fractional rotation and offsets, on a 64 unit top. Keeping the alignment,
// 30 degrees leaves less error than the nearer 31 (0.638 texel against 0.684, computed apart),
// with the offsets at the centre (32 32 64), 16.82 and -0.04, rounded. Without it, the fields
// are rounded as they stand: 16.7 to 17, -0.5 to the even 0, 30.6 to 31. A Valve 220 line takes
// the fields it carries the same way, whatever its axes.
TEST(WholeNumbers, ChoosesTheRotationByItsErrorOnlyWhenKeepingTheAlignment) {
  const std::string top = "( 64 0 64 ) ( 0 0 64 ) ( 0 64 64 ) top 16.7 -0.5 30.6 1 1";
  brush_lines brush = valve_box(64, 64, 64, "top [ 0 1 0 16.7 ] [ 0 0 -1 -0.5 ] 30.6 1 1");
  brush_lines standard = brush;
  standard.back() = top;
  const struct {
    const brush_lines* brush;
    whole_conversion conversion;
    const char* line;
    double error;  // negative: measured against the line's own fields, not its axes
  } cases[] = {
      {&standard, whole_standard_to_standard_aligned,
       "( 64 0 64 ) ( 0 0 64 ) ( 0 64 64 ) top 17 0 30 1 1 ", 0.6381361},
      {&standard, whole_standard_to_standard, "( 64 0 64 ) ( 0 0 64 ) ( 0 64 64 ) top 17 0 31 1 1 ",
       -1.0},
      {&brush, whole_valve_to_standard, "( 64 0 64 ) ( 0 0 64 ) ( 0 64 64 ) top 17 0 31 1 1 ",
       -1.0},
  };
  double plain_error = 0.0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const brush_lines& faces = *c.brush;
    whole_line got = convert_face(faces, faces.size() - 1, c.conversion);
    EXPECT_EQ(c.line, got.line);
    EXPECT_EQ(whole_off, got.outcome.result);
    if (c.error >= 0) {
      EXPECT_NEAR(c.error, got.outcome.error, 1e-6);
    } else {
      // Both plain cases keep the same standard fields: the error of the standard one, measured.
      if (plain_error == 0.0) {
        plain_error = measured_error(standard, standard.size() - 1, got.line);
        EXPECT_GT(plain_error, 0.6381361);
      }
      EXPECT_NEAR(plain_error, got.outcome.error, 1e-6);
    }
  }
}

// What happens to a face that has nothing to keep, or that the whole numbers cannot hold.
TEST(WholeNumbers, CopiesOrFallsBackWhereNoWholeLineKeepsTheTexture) {
  const char* aligned_huge = "( 1e30 0 0 ) ( 0 0 0 ) ( 0 64 0 ) top [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1";
  char aligned_out[output_buffer_size];
  alignment_result aligned_result = alignment_unread;
  std::string as_without(
      aligned_out, valve_face_to_standard_aligned(aligned_huge, aligned_out, &aligned_result));
  const struct {
    const char* face;
    whole_conversion conversion;
    std::string line;  // empty: not pinned
    whole_result result;
    alignment_result alignment;  // what the aligned conversion says of the Valve 220 texture
  } cases[] = {
      {"( 0 0 64 ) ( 1 0 64 ) ( 0 1 64 ) top [ 1 0 0 0.5 ] [ 0 -1 0 0 ] 0 1 1", whole_untouched,
       "( 0 0 64 ) ( 1 0 64 ) ( 0 1 64 ) top [ 1 0 0 0.5 ] [ 0 -1 0 0 ] 0 1 1", whole_copied,
       alignment_exact},
      // Whole already as atoi reads it ("64.0", "+8"), spacing and all: copied.
      {"( 0 0 64.0 )  ( 1 0 64 ) ( 0 1 64 ) top +8 -0 90 0.5 0.5 0 0 0", whole_standard_to_standard,
       "( 0 0 64.0 )  ( 1 0 64 ) ( 0 1 64 ) top +8 -0 90 0.5 0.5 0 0 0", whole_copied,
       alignment_exact},
      // Without keeping the alignment a Valve 220 line becomes the plain conversion's line, which
      // is copied when it is whole already, its three-decimal scale and all.
      {"( 0 0 64 ) ( 1 0 64 ) ( 0 1 64 ) top [ 1 0 0 8 ] [ 0 -1 0 0 ] 90 0.333333 1",
       whole_valve_to_standard, "( 0 0 64 ) ( 1 0 64 ) ( 0 1 64 ) top 8 0 90 0.333 1 ",
       whole_copied, alignment_exact},
      {"( 0 0 64 ) ( 1 0 64 ) ( 0 1 64 ) top [ 1 0 0 8.5 ] [ 0 -1 0 0 ] 90 0.333333 1",
       whole_valve_to_standard, "( 0 0 64 ) ( 1 0 64 ) ( 0 1 64 ) top 8 0 90 0.333 1 ",
       whole_within, alignment_exact},
      // A fraction in one field: the line is written anew.
      {"( 0 0 64 ) ( 0 1 64 ) ( 1 0 64 ) top 8 2.5 90 0.5 0.5", whole_standard_to_standard,
       "( 0 0 64 ) ( 0 1 64 ) ( 1 0 64 ) top 8 2 90 0.5 0.5 ", whole_within, alignment_exact},
      {"( 0 0 64 ) ( 0 1 64 ) ( 1 0 64 ) top 8 2.5 90 0.5 0.5", whole_standard_to_standard_aligned,
       "( 0 0 64 ) ( 0 1 64 ) ( 1 0 64 ) top 8 2 90 0.5 0.5 ", whole_within, alignment_exact},
      {"( 0 0 64 ) ( 0 1 64 ) ( 1 0 64 ) top 8 0 1e1 0.5 0.5", whole_standard_to_standard,
       "( 0 0 64 ) ( 0 1 64 ) ( 1 0 64 ) top 8 0 10 0.5 0.5 ", whole_within, alignment_exact},
      // Zero axes have no projection: the own fields rounded.
      {"( 0 0 64 ) ( 0 1 64 ) ( 1 0 64 ) top [ 0 0 0 3.7 ] [ 0 0 0 -1.2 ] 30.6 1 1",
       whole_valve_to_standard_aligned, "( 0 0 64 ) ( 0 1 64 ) ( 1 0 64 ) top 4 -1 31 1 1 ",
       whole_no_projection, alignment_invalid},
      {aligned_huge, whole_valve_to_standard_aligned, as_without, whole_not_whole, aligned_result},
      {"( 0 0 64 ) ( 0 1 64 ) ( 1 0 64 ) top 8 2.5 90 0.5 0.5", whole_valve_to_standard_aligned,
       "( 0 0 64 ) ( 0 1 64 ) ( 1 0 64 ) top 8 2.5 90 0.5 0.5", whole_unread, alignment_exact},
      {"( 0 0 0 0 0 ) ( 64 0 0 0 1 )", whole_standard_to_standard, "( 0 0 0 0 0 ) ( 64 0 0 0 1 )",
       whole_unread, alignment_exact},
      // Sheared axes: the nearest fields (their line not pinned here), and the aligned
      // conversion's verdict.
      {"( 96 0 0 ) ( 0 0 0 ) ( 0 96 0 ) t [ 1 0 0 5 ] [ 0.6 -0.8 0 -7 ] 0 1 1",
       whole_valve_to_standard_aligned, "", whole_off, alignment_fitted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.face);
    char out[output_buffer_size];
    whole_outcome outcome{whole_off, -1, -1.0, alignment_unread, -1};
    std::size_t length = write_whole_face(c.face, c.conversion, nullptr, 0, out, &outcome);
    if (!c.line.empty()) {
      EXPECT_EQ(c.line, std::string(out, length));
    }
    EXPECT_EQ(c.result, outcome.result);
    EXPECT_EQ(c.alignment, outcome.alignment);
  }
}

// Whole points on the face's own plane when it has them, for a plane of any small whole normal,
// in the order that keeps its direction; rounded ones, which move it, when it has none.
TEST(ChooseWholePoints, KeepsThePlaneWhereItHasWholePoints) {
  const struct {
    const char* name;
    vector3d points[3];
    int moved;
  } cases[] = {
      {"whole", {{0.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {1.0, 0.0, 0.0}}, 0},
      {"x + 2z = 96", {{0.5, 0.0, 47.75}, {0.5, 64.0, 47.75}, {64.5, 0.0, 15.75}}, 0},
      {"3x + 4y = 7", {{1.4, 0.7, 0.0}, {1.4, 0.7, 64.0}, {-2.6, 3.7, 0.0}}, 0},
      {"z = 986.6667", {{64.0, 0.0, 986.6667}, {0.0, 0.0, 986.6667}, {0.0, 64.0, 986.6667}}, 1},
      // Rounded, these would make a line: spread out first.
      {"tiny face", {{0.1, 0.1, 0.3}, {0.3, 0.1, 0.3}, {0.1, 0.4, 0.3}}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    brush_plane plane = plane_through(c.points);
    const vector3d(&vertices)[3] = c.points;
    vector3d written[3];
    EXPECT_EQ(c.moved, choose_whole_points(c.points, plane, vertices, 3, written));
    for (const vector3d& point : written) {
      for (double coordinate : point) {
        EXPECT_EQ(std::nearbyint(coordinate), coordinate);
      }
    }
    brush_plane whole = plane_through(written);
    ASSERT_TRUE(whole.valid);
    EXPECT_GT(whole.normal[0] * plane.normal[0] + whole.normal[1] * plane.normal[1] +
                  whole.normal[2] * plane.normal[2],
              0.999);
    if (!c.moved) {
      for (const auto& vertex : vertices) {
        double distance = whole.normal[0] * vertex[0] + whole.normal[1] * vertex[1] +
                          whole.normal[2] * vertex[2] - whole.distance;
        EXPECT_LE(std::fabs(distance), 0.01);
      }
    }
  }
}

// A face's polygon is its plane cut by the brush's other planes; an open brush leaves it
// unbounded, and a face outside the brush clips away.
TEST(FacePolygon, CutsThePlaneByTheOtherPlanes) {
  brush_lines box = valve_box(64, 32, 16, "top [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1");
  std::vector<std::string_view> texts(box.begin(), box.end());
  brush_planes planes;
  read_brush_planes(texts.data(), texts.size(), &planes);
  vector3d vertices[max_polygon_vertices];
  ASSERT_EQ(4u, face_polygon(planes, 5, vertices));
  for (const auto& vertex : vertices) {
    if (&vertex - vertices == 4) {
      break;
    }
    EXPECT_TRUE(std::fabs(vertex[0]) < 1e-9 || std::fabs(vertex[0] - 64.0) < 1e-9);
    EXPECT_TRUE(std::fabs(vertex[1]) < 1e-9 || std::fabs(vertex[1] - 32.0) < 1e-9);
    EXPECT_NEAR(16.0, vertex[2], 1e-9);
  }
  read_brush_planes(texts.data(), texts.size() - 1, &planes);
  EXPECT_EQ(0u, face_polygon(planes, 1, vertices));  // no top: the walls run up forever
  std::string outside = "( 0 64 100 ) ( 0 0 100 ) ( 64 0 100 ) top 0 0 0 1 1";  // faces down
  texts.back() = outside;
  read_brush_planes(texts.data(), texts.size(), &planes);
  EXPECT_EQ(0u, face_polygon(planes, 0, vertices));
}

}  // namespace
