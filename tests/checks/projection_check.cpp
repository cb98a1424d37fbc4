/*
 * Parses two map texts into brushes of faces, then measures how far each face's texture
 * coordinates shift between them. compare_maps drives the flow: it first checks that the brushes
 * pair up and the face points agree, because it matches faces by index alone. For each pair it
 * clips the original brush to get the face's vertices, builds one linear projection per side and
 * keeps the largest difference. Validity is carried as int flags of 0 or 1, which the summaries
 * add up directly. Parsed faces hold views into the input text, so that text must outlive them.
 */
#include "projection_check.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

constexpr double base_winding_size = 1e6;      // half the side of the square a face starts from
constexpr double unbounded_size = 5e5;         // a vertex this far out was never clipped
constexpr double clip_epsilon = 1e-6;          // points this close to a plane are on it
constexpr double right_angle_cosine = 1e-6;    // axes with a larger |cos| are sheared
constexpr double moved_point_distance = 0.01;  // corresponding faces keep their points
constexpr double degrees_to_radians = 3.14159265358979323846 / 180.0;

// Each vector has exactly one non-zero component. nonzero_index relies on that to tell which world
// axis a vector runs along, both for the rotation and for base_row_axis.
struct base_axes {
  point3 normal;
  point3 s_axis;
  point3 t_axis;
};
// The order of the rows matters: base_row returns these indices and settles ties in favour of the
// earlier row.
constexpr base_axes base_rows[6] = {
    {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},   // floor
    {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}},  // ceiling
    {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}},   // west
    {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},  // east
    {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},   // south
    {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},  // north
};

double dot(const point3& a, const point3& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

point3 sub(const point3& a, const point3& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

point3 add_scaled(const point3& a, const point3& b, double k) {
  return {a[0] + b[0] * k, a[1] + b[1] * k, a[2] + b[2] * k};
}

point3 scaled(const point3& a, double k) {
  return {a[0] * k, a[1] * k, a[2] * k};
}

point3 cross(const point3& a, const point3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double length(const point3& a) {
  return std::sqrt(dot(a, a));
}

int is_finite(const point3& a) {
  return std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(a[2]);
}

int nonzero_index(const point3& a) {
  return a[0] != 0 ? 0 : (a[1] != 0 ? 1 : 2);
}

double effective_scale(double scale) {
  return scale == 0 ? 1 : scale;
}

// The face text cut at white space.
struct tokens {
  // Views into the text given to split_words, not copies.
  std::vector<std::string_view> words;
};

tokens split_words(std::string_view text) {
  tokens result;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r')) {
      ++at;
    }
    std::size_t start = at;
    while (at < text.size() && text[at] != ' ' && text[at] != '\t' && text[at] != '\r') {
      ++at;
    }
    // Trailing white space leaves start equal to at, so no empty word is stored.
    if (at > start) {
      result.words.push_back(text.substr(start, at - start));
    }
  }
  return result;
}

// Reads a whole word as a number, as strtod reads it.
int read_number(std::string_view word, double* value) {
  // strtod needs a terminated string, which a view does not guarantee, hence the copy. It also
  // accepts words such as "inf" and "nan", so a successful read can still give a non-finite value;
  // plane_of and has_valid_projection test for that later.
  std::string text(word);
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  // The end pointer must reach the end of the word, so "12abc" is rejected although strtod reads
  // 12 from it. The value is overwritten even on failure.
  return !text.empty() && end == text.c_str() + text.size();
}

int read_numbers(const tokens& t, std::size_t first, std::size_t count, double* values) {
  if (first + count > t.words.size()) {
    return 0;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (!read_number(t.words[first + i], &values[i])) {
      return 0;
    }
  }
  return 1;
}

// An index past the last word gives 0, so callers can probe a fixed position without checking the
// length first.
int is_word(const tokens& t, std::size_t index, std::string_view word) {
  return index < t.words.size() && t.words[index] == word;
}

// Reads "[ a b c offset ]" at index into axis and offset.
int read_bracket(const tokens& t, std::size_t index, point3* axis, double* offset) {
  double values[4];
  // The group spans six words: the bracket at index, four numbers, and the closing bracket at
  // index + 5. Axis and offset are written only once all six have matched.
  if (!is_word(t, index, "[") || !is_word(t, index + 5, "]") ||
      !read_numbers(t, index + 1, 4, values)) {
    return 0;
  }
  *axis = {values[0], values[1], values[2]};
  *offset = values[3];
  return 1;
}

std::string_view trimmed(std::string_view line) {
  std::size_t first = line.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) {
    return {};
  }
  std::size_t last = line.find_last_not_of(" \t\r");
  return line.substr(first, last - first + 1);
}

// Sutherland-Hodgman: the part of the polygon on the side normal.x <= distance.
std::vector<point3> clip_polygon(const std::vector<point3>& polygon, const face_plane& plane) {
  std::vector<point3> kept;
  std::size_t count = polygon.size();
  for (std::size_t i = 0; i < count; ++i) {
    const point3& a = polygon[i];
    const point3& b = polygon[(i + 1) % count];
    double da = dot(plane.normal, a) - plane.distance;
    double db = dot(plane.normal, b) - plane.distance;
    // A point within the epsilon counts as on the plane and is kept as it is. The crossing test
    // below needs both ends strictly beyond the epsilon, so such a point is not added a second
    // time as an intersection.
    if (da <= clip_epsilon) {
      kept.push_back(a);
    }
    if ((da < -clip_epsilon && db > clip_epsilon) || (da > clip_epsilon && db < -clip_epsilon)) {
      // The signed distances give the fraction of the way from a to b. With da = -3 and db = 1 it
      // is -3 / -4 = 0.75, where the distance is -3 + 0.75 * 4 = 0.
      kept.push_back(add_scaled(a, sub(b, a), da / (da - db)));
    }
  }
  return kept;
}

void add_to_summary(const face_comparison& face, layout_summary* summary) {
  ++summary->faces;
  summary->valid += static_cast<std::size_t>(face.valid);
  summary->sheared += static_cast<std::size_t>(face.sheared);
  if (!face.compared) {
    return;
  }
  ++summary->compared;
  int within = face.error <= texel_tolerance;
  summary->within += static_cast<std::size_t>(within);
  if (!face.sheared) {
    ++summary->exact_compared;
    summary->exact_within += static_cast<std::size_t>(within);
  }
  // Written as a negated <= so that a NaN error would also count as worse. An equal error does not
  // replace the earlier one, so the first face with the worst error is kept, and worst_line stays
  // 0 while every error is 0.
  if (!(face.error <= summary->worst)) {
    summary->worst = face.error;
    summary->worst_line = face.original_line;
  }
}

}  // namespace

map_face read_face_text(std::string_view text) {
  map_face face;
  tokens t = split_words(text);
  for (std::size_t p = 0; p < 3; ++p) {
    // A point takes five words, "(", three numbers and ")", so the points start at words 0, 5 and
    // 10, the texture is word 15 and the layout fields start at word 16. Brackets must stand apart
    // from the numbers: "(0 0 0)" is not recognised.
    std::size_t at = p * 5;
    double values[3];
    if (!is_word(t, at, "(") || !is_word(t, at + 4, ")") || !read_numbers(t, at + 1, 3, values)) {
      return face;
    }
    face.points[p] = {values[0], values[1], values[2]};
  }
  // Set before the texture fields are read, so a face whose layout is not understood still has a
  // plane that clips the other faces of its brush.
  face.has_points = 1;
  if (t.words.size() < 16) {
    return face;
  }
  face.texture = t.words[15];
  double fields[5];
  if (is_word(t, 16, "[")) {
    // The two groups occupy words 16 to 21 and 22 to 27, which leaves rotation and scales at 28 to
    // 30. If a later part fails, the earlier fields may already be filled, but kind stays
    // face_unread.
    if (read_bracket(t, 16, &face.axis[0], &face.offset[0]) &&
        read_bracket(t, 22, &face.axis[1], &face.offset[1]) && read_numbers(t, 28, 3, fields)) {
      face.rotation = fields[0];
      face.scale[0] = fields[1];
      face.scale[1] = fields[2];
      face.kind = face_valve;
    }
  } else if (read_numbers(t, 16, 5, fields)) {
    face.offset[0] = fields[0];
    face.offset[1] = fields[1];
    face.rotation = fields[2];
    face.scale[0] = fields[3];
    face.scale[1] = fields[4];
    face.kind = face_standard;
  }
  return face;
}

brush_map read_brush_map(std::string_view text) {
  brush_map map;
  int depth = 0;
  map_brush brush;
  std::size_t line_number = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    std::string_view line = trimmed(text.substr(at, end - at));
    at = end + 1;
    ++line_number;
    if (!line.empty() && line[0] == '{') {
      ++depth;
      // Depth 1 is an entity and depth 2 a block inside it. Deeper blocks raise the depth further,
      // so their rows fail the depth == 2 test below.
      if (depth == 2) {
        brush.faces.clear();
      }
    } else if (!line.empty() && line[0] == '}') {
      // Blocks without faces are dropped, so each stored brush has at least one face;
      // brush_mismatch uses faces[0] on that basis.
      if (depth == 2 && !brush.faces.empty()) {
        map.faces += brush.faces.size();
        map.brushes.push_back(brush);
      }
      --depth;
    } else if (depth == 2 && !line.empty() && line[0] == '(') {
      map_face face = read_face_text(line);
      face.line = line_number;
      brush.faces.push_back(face);
    }
  }
  return map;
}

face_plane plane_of(const map_face& face) {
  face_plane plane{{0, 0, 0}, 0, 0};
  if (!face.has_points) {
    return plane;
  }
  // The order of the points decides which way the normal faces. For (64,0,64), (0,0,64), (0,64,64)
  // the cross product is (0,0,4096), giving the normal (0,0,1) and distance 64. Swapping the first
  // and last points reverses both.
  point3 normal = cross(sub(face.points[0], face.points[1]), sub(face.points[2], face.points[1]));
  double size = length(normal);
  // The negated test also catches NaN. An infinite length would scale the normal to zero or NaN,
  // so it is rejected too.
  if (!(size > 0) || !std::isfinite(size)) {
    return plane;
  }
  plane.normal = scaled(normal, 1 / size);
  plane.distance = dot(plane.normal, face.points[0]);
  plane.valid = is_finite(plane.normal) && std::isfinite(plane.distance);
  return plane;
}

std::vector<point3> face_vertices(const map_brush& brush, std::size_t index) {
  face_plane plane = plane_of(brush.faces[index]);
  if (!plane.valid) {
    return {};
  }
  // A square on the plane, around the point of the plane nearest the origin.
  int major = 0;
  for (int i = 1; i < 3; ++i) {
    if (std::fabs(plane.normal[static_cast<std::size_t>(i)]) >
        std::fabs(plane.normal[static_cast<std::size_t>(major)])) {
      major = i;
    }
  }
  // Starting from an axis other than the normal's largest one keeps up from being parallel to the
  // normal: after the projection below its length is at least about 0.71, so dividing by it is
  // well conditioned.
  point3 up = major == 2 ? point3{1, 0, 0} : point3{0, 0, 1};
  up = add_scaled(up, plane.normal, -dot(up, plane.normal));
  up = scaled(up, 1 / length(up));
  point3 right = cross(up, plane.normal);
  point3 origin = scaled(plane.normal, plane.distance);
  up = scaled(up, base_winding_size);
  right = scaled(right, base_winding_size);
  std::vector<point3> polygon = {add_scaled(add_scaled(origin, right, -1), up, 1),
                                 add_scaled(add_scaled(origin, right, 1), up, 1),
                                 add_scaled(add_scaled(origin, right, 1), up, -1),
                                 add_scaled(add_scaled(origin, right, -1), up, -1)};
  for (std::size_t other = 0; other < brush.faces.size() && !polygon.empty(); ++other) {
    face_plane clip = plane_of(brush.faces[other]);
    // The face's own plane is skipped, as are faces without a valid plane. A face of kind
    // face_unread still clips if its points were read.
    if (other != index && clip.valid) {
      polygon = clip_polygon(polygon, clip);
    }
  }
  if (polygon.size() < 3) {
    return {};
  }
  for (const point3& vertex : polygon) {
    for (double coordinate : vertex) {
      // An edge of the starting square is at least 1e6 from the origin, so a point left on it has
      // some coordinate of at least 1e6 / sqrt(3), about 577000. The limit of 5e5 lies below that,
      // so an open face is caught whatever its slope.
      if (std::fabs(coordinate) >= unbounded_size) {
        return {};
      }
    }
  }
  return polygon;
}

int base_row(const point3& normal) {
  int best = 0;
  double best_dot = 0;
  for (int row = 0; row < 6; ++row) {
    double value = dot(normal, base_rows[row].normal);
    // The strict comparison lets the earlier row win a tie: a normal halfway between +x and +z
    // gets the floor row, not the west row.
    if (value > best_dot) {
      best_dot = value;
      best = row;
    }
  }
  return best;
}

int base_row_axis(int row) {
  return nonzero_index(base_rows[row].normal);
}

int has_valid_projection(const map_face& face) {
  if (face.kind == face_unread || !plane_of(face).valid) {
    return 0;
  }
  if (!std::isfinite(face.offset[0]) || !std::isfinite(face.offset[1]) ||
      !std::isfinite(face.scale[0]) || !std::isfinite(face.scale[1])) {
    return 0;
  }
  if (face.kind == face_standard) {
    return std::isfinite(face.rotation);
  }
  return is_finite(face.axis[0]) && is_finite(face.axis[1]) && length(face.axis[0]) > 0 &&
         length(face.axis[1]) > 0;
}

texture_projection projection_of(const map_face& face) {
  texture_projection projection{{0, 0, 0}, {0, 0, 0}, face.offset[0], face.offset[1], 0};
  if (!has_valid_projection(face)) {
    return projection;
  }
  point3 s_axis = face.axis[0];
  point3 t_axis = face.axis[1];
  if (face.kind == face_standard) {
    const base_axes& row = base_rows[base_row(plane_of(face).normal)];
    s_axis = row.s_axis;
    t_axis = row.t_axis;
    auto i = static_cast<std::size_t>(nonzero_index(s_axis));
    auto j = static_cast<std::size_t>(nonzero_index(t_axis));
    double angle = face.rotation * degrees_to_radians;
    double sine = std::sin(angle);
    double cosine = std::cos(angle);
    // Both components are copied first because each result needs both old values. On the floor row
    // at 90 degrees, s turns from (1,0,0) to (0,1,0) and t from (0,-1,0) to (1,0,0).
    for (point3* a : {&s_axis, &t_axis}) {
      double ai = (*a)[i];
      double aj = (*a)[j];
      (*a)[i] = cosine * ai - sine * aj;
      (*a)[j] = sine * ai + cosine * aj;
    }
  }
  projection.s_axis = scaled(s_axis, 1 / effective_scale(face.scale[0]));
  projection.t_axis = scaled(t_axis, 1 / effective_scale(face.scale[1]));
  projection.valid = 1;
  return projection;
}

int is_sheared(const map_face& face) {
  if (face.kind != face_valve || !has_valid_projection(face)) {
    return 0;
  }
  point3 normal = plane_of(face).normal;
  auto k = static_cast<std::size_t>(base_row_axis(base_row(normal)));
  texture_projection projection = projection_of(face);
  // On the plane n.x is constant, so adding a multiple of the normal to an axis shifts the
  // coordinate by a constant, which an offset can absorb. For normal (0.6,0,0.8), the axis
  // (0.8,0,-0.6) becomes (1.25,0,0). The divisor is not zero, since the winning component of a
  // unit normal is at least about 0.577.
  point3 s_axis = add_scaled(projection.s_axis, normal, -projection.s_axis[k] / normal[k]);
  point3 t_axis = add_scaled(projection.t_axis, normal, -projection.t_axis[k] / normal[k]);
  double sizes = length(s_axis) * length(t_axis);
  if (!(sizes > 0) || !std::isfinite(sizes)) {
    return 1;
  }
  return std::fabs(dot(s_axis, t_axis)) / sizes > right_angle_cosine;
}

void texture_at(const texture_projection& projection, const point3& x, double* s, double* t) {
  *s = dot(x, projection.s_axis) + projection.s_offset;
  *t = dot(x, projection.t_axis) + projection.t_offset;
}

double texture_difference(const texture_projection& a, const texture_projection& b,
                          const point3& x) {
  double s0 = 0;
  double t0 = 0;
  double s1 = 0;
  double t1 = 0;
  texture_at(a, x, &s0, &t0);
  texture_at(b, x, &s1, &t1);
  return std::max(std::fabs(s1 - s0), std::fabs(t1 - t0));
}

std::string brush_mismatch(const brush_map& before, const brush_map& after) {
  if (before.brushes.size() != after.brushes.size()) {
    return "the maps have " + std::to_string(before.brushes.size()) + " and " +
           std::to_string(after.brushes.size()) + " brushes";
  }
  for (std::size_t b = 0; b < before.brushes.size(); ++b) {
    const map_brush& brush = before.brushes[b];
    const map_brush& other = after.brushes[b];
    if (brush.faces.size() != other.faces.size()) {
      return "the brush at line " + std::to_string(brush.faces[0].line) + " has " +
             std::to_string(brush.faces.size()) + " faces, its conversion " +
             std::to_string(other.faces.size());
    }
  }
  return "";
}

map_comparison compare_maps(std::string_view original, std::string_view converted) {
  map_comparison result;
  brush_map before = read_brush_map(original);
  brush_map after = read_brush_map(converted);
  result.problem = brush_mismatch(before, after);
  // The loops below index both maps with the same brush and face numbers, so they may run only
  // after the counts are known to match.
  if (!result.problem.empty()) {
    return result;
  }
  for (std::size_t b = 0; b < before.brushes.size(); ++b) {
    const map_brush& brush = before.brushes[b];
    const map_brush& other = after.brushes[b];
    for (std::size_t f = 0; f < brush.faces.size(); ++f) {
      const map_face& face = brush.faces[f];
      const map_face& conversion = other.faces[f];
      for (std::size_t p = 0; p < 3 && face.has_points; ++p) {
        for (std::size_t c = 0; c < 3; ++c) {
          // The negated <= makes a NaN difference count as moved, for instance when both points
          // are infinite.
          if (!(std::fabs(face.points[p][c] - conversion.points[p][c]) <= moved_point_distance)) {
            result.problem = "the points of the face at line " + std::to_string(face.line) +
                             " moved in its conversion at line " + std::to_string(conversion.line);
            return result;
          }
        }
      }
      face_comparison compared{face.line,
                               conversion.line,
                               face.kind,
                               has_valid_projection(face),
                               is_sheared(face),
                               0,
                               0,
                               0,
                               0};
      // Only a standard conversion depends on a base row, so row_moved stays 0 for the other
      // kinds. The rows can differ even though the points passed the distance test, because a
      // small shift can tip a normal near a tie.
      if (conversion.kind == face_standard && plane_of(face).valid && plane_of(conversion).valid) {
        compared.row_moved =
            base_row(plane_of(face).normal) != base_row(plane_of(conversion).normal);
      }
      if (compared.valid) {
        // Both projections are evaluated at the original's vertices, so the conversion's geometry
        // affects the error only through the base row its normal selects.
        std::vector<point3> vertices = face_vertices(brush, f);
        compared.vertices = static_cast<int>(vertices.size());
        compared.compared = !vertices.empty();
        texture_projection expected = projection_of(face);
        texture_projection got = projection_of(conversion);
        for (const point3& vertex : vertices) {
          double error = texture_difference(expected, got, vertex);
          // Makes a missing projection, or an error that is NaN or infinite, plain infinity, which
          // keeps the ordering in worst_faces well defined.
          if (!got.valid || !(error <= std::numeric_limits<double>::max())) {
            error = std::numeric_limits<double>::infinity();
          }
          compared.error = std::max(compared.error, error);
        }
      }
      result.faces.push_back(compared);
      // A face of kind face_unread is listed in result.faces but counted in neither summary.
      if (face.kind == face_standard) {
        add_to_summary(compared, &result.from_standard);
      } else if (face.kind == face_valve) {
        add_to_summary(compared, &result.from_valve);
      }
    }
  }
  return result;
}

std::vector<face_comparison> worst_faces(const map_comparison& comparison, std::size_t count) {
  std::vector<face_comparison> faces;
  for (const face_comparison& face : comparison.faces) {
    if (face.compared) {
      faces.push_back(face);
    }
  }
  // Stability keeps faces with equal errors, such as several infinite ones, in map order.
  std::stable_sort(
      faces.begin(), faces.end(),
      [](const face_comparison& a, const face_comparison& b) { return a.error > b.error; });
  if (faces.size() > count) {
    faces.resize(count);
  }
  return faces;
}

std::string_view line_text(std::string_view map, std::size_t line) {
  std::size_t at = 0;
  // Stops at the end of the map, so a line number past the last line gives an empty view. The
  // result points into map.
  for (std::size_t n = 1; n < line && at < map.size(); ++n) {
    std::size_t end = map.find('\n', at);
    at = end == std::string_view::npos ? map.size() : end + 1;
  }
  std::size_t end = map.find('\n', at);
  std::string_view text = map.substr(at, end == std::string_view::npos ? end : end - at);
  if (!text.empty() && text.back() == '\r') {
    text.remove_suffix(1);
  }
  return text;
}
