#include "whole_number_check.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

constexpr double degrees_to_radians = 3.14159265358979323846 / 180.0;
constexpr double radians_to_degrees = 180.0 / 3.14159265358979323846;
constexpr std::size_t standard_words = 21;  // three points of five words, a name, five fields
constexpr std::size_t name_word = 15;

double dot(const point3& a, const point3& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

point3 sub(const point3& a, const point3& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

point3 add_scaled(const point3& a, const point3& b, double k) {
  return {a[0] + b[0] * k, a[1] + b[1] * k, a[2] + b[2] * k};
}

double length(const point3& a) {
  return std::sqrt(dot(a, a));
}

std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  auto blank = [&](std::size_t i) {
    return std::isspace(static_cast<unsigned char>(text[i])) != 0;
  };
  while (at < text.size()) {
    while (at < text.size() && blank(at)) {
      ++at;
    }
    std::size_t start = at;
    while (at < text.size() && !blank(at)) {
      ++at;
    }
    if (at > start) {
      words.push_back(text.substr(start, at - start));
    }
  }
  return words;
}

// The words of a standard line as the stock compiler takes them, or an empty list when the
// line is not one.
std::vector<std::string_view> standard_line_words(std::string_view text) {
  std::vector<std::string_view> words = split_words(text);
  if (words.size() < standard_words || words[name_word + 1] == "[") {
    return {};
  }
  for (std::size_t p = 0; p < 3; ++p) {
    if (words[p * 5] != "(" || words[p * 5 + 4] != ")") {
      return {};
    }
  }
  return words;
}

int is_whole_as_read(std::string_view word) {
  return decimal_prefix(word) == static_cast<double>(integer_prefix(word));
}

// The two world axes of a base row's plane, for the row whose normal lies along axis k: the
// axes the rotation turns in, the s axis' first.
void plane_axes(int k, std::size_t* i, std::size_t* j) {
  *i = k == 0 ? 1 : 0;
  *j = k == 2 ? 1 : 2;
}

// The largest distance, within the base plane, from pivot to a vertex.
double largest_lever(const std::vector<point3>& vertices, const point3& pivot, std::size_t i,
                     std::size_t j) {
  double lever = 0;
  for (const point3& v : vertices) {
    lever = std::max(lever, std::sqrt((v[i] - pivot[i]) * (v[i] - pivot[i]) +
                                      (v[j] - pivot[j]) * (v[j] - pivot[j])));
  }
  return lever;
}

// How far the smaller of the two one-axis corrections that put the axes at a right angle (the
// part of one along the other taken out) moves the texture at the vertices, the texture kept
// where it is at centre.
double shear_texels(const point3& s_axis, const point3& t_axis, const std::vector<point3>& vertices,
                    const point3& centre) {
  point3 s_unit = add_scaled({0, 0, 0}, s_axis, 1 / length(s_axis));
  point3 t_unit = add_scaled({0, 0, 0}, t_axis, 1 / length(t_axis));
  double t_along_s = dot(t_axis, s_unit);
  double s_along_t = dot(s_axis, t_unit);
  double t_correction = 0;
  double s_correction = 0;
  for (const point3& v : vertices) {
    point3 offset = sub(v, centre);
    t_correction = std::max(t_correction, std::fabs(t_along_s * dot(offset, s_unit)));
    s_correction = std::max(s_correction, std::fabs(s_along_t * dot(offset, t_unit)));
  }
  return std::min(t_correction, s_correction);
}

// The original's texture axes slid along its normal onto the base plane of the row whose normal
// lies along world axis k. Returns 0 when one of them vanishes there.
int axes_on_base_plane(const map_face& face, int k, point3* s_axis, point3* t_axis) {
  face_plane plane = plane_of(face);
  texture_projection projection = projection_of(face);
  auto normal_axis = static_cast<std::size_t>(k);
  double along = plane.normal[normal_axis];
  *s_axis = add_scaled(projection.s_axis, plane.normal, -projection.s_axis[normal_axis] / along);
  *t_axis = add_scaled(projection.t_axis, plane.normal, -projection.t_axis[normal_axis] / along);
  double s_size = length(*s_axis);
  double t_size = length(*t_axis);
  return s_size > 0 && t_size > 0 && std::isfinite(s_size) && std::isfinite(t_size);
}

point3 centre_of(const std::vector<point3>& vertices) {
  point3 centre = {0, 0, 0};
  for (const point3& v : vertices) {
    centre = add_scaled(centre, v, 1.0 / static_cast<double>(vertices.size()));
  }
  return centre;
}

// Whether some rotation and scales give the original's texture within exact_form_tolerance in
// the row along world axis k.
int has_exact_form(const map_face& face, const std::vector<point3>& vertices, int k) {
  point3 s_axis;
  point3 t_axis;
  return axes_on_base_plane(face, k, &s_axis, &t_axis) &&
         shear_texels(s_axis, t_axis, vertices, centre_of(vertices)) <= exact_form_tolerance;
}

// What a face's original says about it: whether its axes have a standard form in its own row,
// and the texels that the fraction of its exact rotation may account for.
void judge_original(const map_face& face, const std::vector<point3>& vertices, int pivot,
                    whole_number_face* judged) {
  int k = base_row_axis(base_row(plane_of(face).normal));
  judged->exact_form = has_exact_form(face, vertices, k);
  judged->rotation_share = 0;
  point3 s_axis;
  point3 t_axis;
  if (!axes_on_base_plane(face, k, &s_axis, &t_axis)) {
    return;
  }
  std::size_t i = 0;
  std::size_t j = 0;
  plane_axes(k, &i, &j);
  // The base s axis turned by the rotation is (cos, sin) in the row's plane; a negative xscale
  // turns it half a turn more, which leaves the fraction as it is.
  double rotation = std::atan2(s_axis[j], s_axis[i]) * radians_to_degrees;
  double fraction = std::fabs(rotation - std::round(rotation)) * degrees_to_radians;
  point3 origin = {0, 0, 0};
  point3 pivot_point = pivot == pivot_face_centre ? centre_of(vertices) : origin;
  double lever = largest_lever(vertices, pivot_point, i, j);
  judged->rotation_share = lever * fraction * std::max(length(s_axis), length(t_axis));
}

// Whether the converted line leaves the compiler a plane facing the original's way, and whether
// its points lie on the original plane.
void judge_plane(const map_face& original, const map_face& converted, whole_number_face* judged) {
  face_plane plane = plane_of(original);
  face_plane written = plane_of(converted);
  judged->broken =
      converted.kind != face_standard || !written.valid || !(dot(written.normal, plane.normal) > 0);
  judged->moved = 0;
  for (const point3& p : converted.points) {
    if (!(std::fabs(dot(plane.normal, p) - plane.distance) <= plane_tolerance)) {
      judged->moved = 1;
    }
  }
  judged->row_moved = written.valid && base_row(written.normal) != base_row(plane.normal);
}

// The lines of a map, without their line ends: line n (from 1) is lines[n - 1].
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    std::string_view line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

int verdict_of(const whole_number_face& face) {
  if (face.broken) {
    return unexplained;
  }
  if (!face.exact_form || !face.exact_form_in_written_row) {
    return no_exact_form;
  }
  if (face.error <= whole_number_tolerance) {
    return fits_well;
  }
  if (face.moved) {
    return plane_moved;
  }
  if (face.error <= whole_number_tolerance + face.rotation_share) {
    return rotation_fraction;
  }
  return unexplained;
}

void add_to_summary(const whole_number_face& face, whole_number_summary* summary) {
  ++summary->compared;
  summary->within_hundredth += static_cast<std::size_t>(face.error <= texel_tolerance);
  summary->within_half += static_cast<std::size_t>(face.error <= whole_number_tolerance);
  summary->fractional_offsets += static_cast<std::size_t>(face.fractions.offsets);
  summary->fractional_rotation += static_cast<std::size_t>(face.fractions.rotation);
  summary->fractional_points += static_cast<std::size_t>(face.fractions.points);
  summary->planes_moved += static_cast<std::size_t>(face.moved);
  summary->broken += static_cast<std::size_t>(face.broken);
  ++summary->verdicts[face.verdict];
  int finite = std::isfinite(face.error);
  if (finite && face.error > summary->worst) {
    summary->worst = face.error;
    summary->worst_line = face.original_line;
  }
  if (face.exact_form && face.exact_form_in_written_row) {
    ++summary->with_exact_form;
    summary->exact_within_half += static_cast<std::size_t>(face.error <= whole_number_tolerance);
    if (finite && face.error > summary->worst_exact) {
      summary->worst_exact = face.error;
      summary->worst_exact_line = face.original_line;
    }
  }
}

}  // namespace

int integer_prefix(std::string_view word) {
  std::size_t at = 0;
  while (at < word.size() && std::isspace(static_cast<unsigned char>(word[at])) != 0) {
    ++at;
  }
  int negative = at < word.size() && word[at] == '-';
  if (at < word.size() && (word[at] == '-' || word[at] == '+')) {
    ++at;
  }
  long long value = 0;
  for (; at < word.size() && word[at] >= '0' && word[at] <= '9'; ++at) {
    value = std::min(value * 10 + (word[at] - '0'), static_cast<long long>(INT_MAX) + 1);
  }
  value = negative ? -value : value;
  return static_cast<int>(
      std::clamp(value, static_cast<long long>(INT_MIN), static_cast<long long>(INT_MAX)));
}

double decimal_prefix(std::string_view word) {
  std::string text(word);
  return std::strtod(text.c_str(), nullptr);
}

map_face read_face_as_stock_compiler(std::string_view text) {
  map_face face;
  std::vector<std::string_view> words = standard_line_words(text);
  if (words.empty()) {
    return face;
  }
  for (std::size_t p = 0; p < 3; ++p) {
    for (std::size_t c = 0; c < 3; ++c) {
      face.points[p][c] = integer_prefix(words[p * 5 + 1 + c]);
    }
  }
  face.has_points = 1;
  face.texture = words[name_word];
  face.offset[0] = integer_prefix(words[name_word + 1]);
  face.offset[1] = integer_prefix(words[name_word + 2]);
  face.rotation = integer_prefix(words[name_word + 3]);
  face.scale[0] = decimal_prefix(words[name_word + 4]);
  face.scale[1] = decimal_prefix(words[name_word + 5]);
  face.kind = face_standard;
  return face;
}

fractional_fields fractions_of(std::string_view text) {
  fractional_fields fractions{0, 0, 0};
  std::vector<std::string_view> words = standard_line_words(text);
  if (words.empty()) {
    return fractions;
  }
  for (std::size_t p = 0; p < 3; ++p) {
    for (std::size_t c = 0; c < 3; ++c) {
      fractions.points |= !is_whole_as_read(words[p * 5 + 1 + c]);
    }
  }
  fractions.offsets =
      !is_whole_as_read(words[name_word + 1]) || !is_whole_as_read(words[name_word + 2]);
  fractions.rotation = !is_whole_as_read(words[name_word + 3]);
  return fractions;
}

whole_number_comparison compare_whole_numbers(std::string_view original, std::string_view converted,
                                              int pivot) {
  whole_number_comparison result;
  brush_map before = read_brush_map(original);
  brush_map after = read_brush_map(converted);
  std::vector<std::string_view> converted_lines = lines_of(converted);
  result.problem = brush_mismatch(before, after);
  if (!result.problem.empty()) {
    return result;
  }
  for (std::size_t b = 0; b < before.brushes.size(); ++b) {
    const map_brush& brush = before.brushes[b];
    const map_brush& other = after.brushes[b];
    for (std::size_t f = 0; f < brush.faces.size(); ++f) {
      const map_face& face = brush.faces[f];
      if (!has_valid_projection(face)) {
        continue;
      }
      std::vector<point3> vertices = face_vertices(brush, f);
      if (vertices.empty()) {
        continue;
      }
      std::string_view text = converted_lines[other.faces[f].line - 1];
      map_face read = read_face_as_stock_compiler(text);
      whole_number_face judged{};
      judged.original_line = face.line;
      judged.converted_line = other.faces[f].line;
      texture_projection expected = projection_of(face);
      texture_projection got = projection_of(read);
      for (const point3& vertex : vertices) {
        double error = texture_difference(expected, got, vertex);
        if (!got.valid || !(error <= std::numeric_limits<double>::max())) {
          error = std::numeric_limits<double>::infinity();
        }
        judged.error = std::max(judged.error, error);
      }
      judge_original(face, vertices, pivot, &judged);
      judge_plane(face, read, &judged);
      judged.exact_form_in_written_row = judged.exact_form;
      if (judged.row_moved) {
        judged.exact_form_in_written_row =
            has_exact_form(face, vertices, base_row_axis(base_row(plane_of(read).normal)));
      }
      judged.fractions = fractions_of(text);
      judged.verdict = verdict_of(judged);
      result.faces.push_back(judged);
      add_to_summary(judged, &result.summary);
    }
  }
  return result;
}

std::vector<whole_number_face> unexplained_faces(const whole_number_comparison& comparison) {
  std::vector<whole_number_face> faces;
  for (const whole_number_face& face : comparison.faces) {
    if (face.verdict == unexplained) {
      faces.push_back(face);
    }
  }
  return faces;
}

const char* verdict_name(int verdict) {
  switch (verdict) {
    case fits_well:
      return "within half a texel";
    case no_exact_form:
      return "no exact standard form";
    case plane_moved:
      return "plane moved";
    case rotation_fraction:
      return "rotation's fraction";
    default:
      return "unexplained";
  }
}
