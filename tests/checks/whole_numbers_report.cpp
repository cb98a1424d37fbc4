// whole_numbers_report map...: how near a compiler that reads a standard line's points, offsets
// and rotation with atoi lays the textures of a map converted to standard, face by face with
// write_whole_face, and the same conversions without whole numbers for comparison. Every brush
// is converted as the pass would hold it; each written line is read back with atoi (scales with
// strtod) and measured with the projection check at the vertices of the original's faces.
// Prints one table row per map and conversion. Status 0 when every map could be read.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "face_line.h"
#include "projection_check.h"
#include "test_files.h"
#include "whole_numbers.h"

namespace {

// The words of a written line, cut at blanks.
std::vector<std::string> words_of(std::string_view line) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < line.size()) {
    std::size_t end = line.find(' ', at);
    end = end == std::string_view::npos ? line.size() : end;
    if (end > at) {
      words.emplace_back(line.substr(at, end - at));
    }
    at = end + 1;
  }
  return words;
}

// A written standard line as the stock compiler reads it; kind face_unread when it is no
// standard line.
struct atoi_reading {
  map_face face;
  int fractional_points = 0;  // a point coordinate that atoi reads otherwise than strtod
  int fractional_offsets = 0;
  int fractional_rotation = 0;
};

int reads_otherwise(const std::string& word) {
  return std::strtod(word.c_str(), nullptr) != static_cast<double>(std::atoi(word.c_str()));
}

atoi_reading read_with_atoi(std::string_view line) {
  atoi_reading reading;
  std::vector<std::string> w = words_of(line);
  if (w.size() < 21 || w[0] != "(" || w[4] != ")" || w[5] != "(" || w[9] != ")" || w[10] != "(" ||
      w[14] != ")") {
    return reading;
  }
  map_face& face = reading.face;
  for (std::size_t p = 0; p < 3; ++p) {
    for (std::size_t c = 0; c < 3; ++c) {
      const std::string& word = w[p * 5 + 1 + c];
      face.points[p][c] = std::atoi(word.c_str());
      reading.fractional_points |= reads_otherwise(word);
    }
  }
  face.has_points = 1;
  face.offset[0] = std::atoi(w[16].c_str());
  face.offset[1] = std::atoi(w[17].c_str());
  face.rotation = std::atoi(w[18].c_str());
  face.scale[0] = std::strtod(w[19].c_str(), nullptr);
  face.scale[1] = std::strtod(w[20].c_str(), nullptr);
  reading.fractional_offsets = reads_otherwise(w[16]) || reads_otherwise(w[17]);
  reading.fractional_rotation = reads_otherwise(w[18]);
  face.kind = face_standard;
  return reading;
}

// The figures of one conversion of a map's Valve 220 faces.
struct tally {
  std::size_t compared = 0;  // faces with a valid projection and a polygon
  std::size_t within_hundredth = 0;
  std::size_t within_half = 0;
  std::size_t exact = 0;  // of them, the faces with an exact standard form (not sheared)
  std::size_t exact_within_hundredth = 0;
  std::size_t exact_within_half = 0;
  double exact_worst = 0.0;
  std::size_t exact_worst_line = 0;
  std::size_t fractional_offsets = 0;
  std::size_t fractional_rotation = 0;
  std::size_t fractional_points = 0;
  std::size_t planes_moved = 0;  // as write_whole_face reports them
  std::size_t reported_off = 0;  // faces write_whole_face reports off by more than half a texel
};

void count_face(const map_face& original, const atoi_reading& reading, double error,
                tally* figures) {
  figures->fractional_offsets += static_cast<std::size_t>(reading.fractional_offsets);
  figures->fractional_rotation += static_cast<std::size_t>(reading.fractional_rotation);
  figures->fractional_points += static_cast<std::size_t>(reading.fractional_points);
  ++figures->compared;
  int hundredth = error <= 0.01;
  int half = error <= 0.51;
  figures->within_hundredth += static_cast<std::size_t>(hundredth);
  figures->within_half += static_cast<std::size_t>(half);
  if (!is_sheared(original)) {
    ++figures->exact;
    figures->exact_within_hundredth += static_cast<std::size_t>(hundredth);
    figures->exact_within_half += static_cast<std::size_t>(half);
    if (!(error <= figures->exact_worst)) {
      figures->exact_worst = error;
      figures->exact_worst_line = original.line;
    }
  }
}

// The conversions measured.
enum measured {
  aligned_whole,  // --keep-alignment with whole numbers
  aligned_only,   // --keep-alignment, its decimals read with atoi
  plain_whole,    // the plain conversion with whole numbers
  plain_only,     // the plain conversion, its decimals read with atoi
  measured_count,
};
const char* const measured_names[] = {"--keep-alignment --whole-numbers", "--keep-alignment",
                                      "--whole-numbers", "plain"};

std::string face_text_of(std::string_view map, std::size_t line) {
  std::string_view text = line_text(map, line);
  std::size_t first = text.find('(');
  return std::string(first == std::string_view::npos ? text : text.substr(first));
}

// One line of conversion for the face at index of the brush.
std::string convert_face(measured conversion, const std::string& text, const brush_planes* planes,
                         std::size_t index, tally* figures) {
  char out[output_buffer_size];
  std::size_t length = 0;
  if (conversion == aligned_only) {
    alignment_result result = alignment_unread;
    length = valve_face_to_standard_aligned(text, out, &result);
  } else if (conversion == plain_only) {
    length = valve_face_to_standard(text, out);
  } else {
    whole_outcome outcome{};
    whole_conversion asked =
        conversion == aligned_whole ? whole_valve_to_standard_aligned : whole_valve_to_standard;
    length = write_whole_face(text, asked, planes, index, out, &outcome);
    figures->planes_moved += static_cast<std::size_t>(outcome.plane_moved);
    figures->reported_off += static_cast<std::size_t>(outcome.result == whole_off);
  }
  return std::string(out, length);
}

void measure_brush(std::string_view map, const map_brush& brush, tally* figures) {
  std::vector<std::string> texts;
  for (const map_face& face : brush.faces) {
    texts.push_back(face_text_of(map, face.line));
  }
  brush_planes planes;
  const brush_planes* held = nullptr;
  if (texts.size() <= max_brush_faces) {
    std::vector<std::string_view> views(texts.begin(), texts.end());
    read_brush_planes(views.data(), views.size(), &planes);
    held = &planes;
  }
  for (std::size_t f = 0; f < brush.faces.size(); ++f) {
    const map_face& original = brush.faces[f];
    if (original.kind != face_valve || !has_valid_projection(original)) {
      continue;
    }
    std::vector<point3> vertices = face_vertices(brush, f);
    if (vertices.empty()) {
      continue;
    }
    texture_projection expected = projection_of(original);
    for (int m = 0; m < measured_count; ++m) {
      std::string line = convert_face(static_cast<measured>(m), texts[f], held, f, &figures[m]);
      atoi_reading reading = read_with_atoi(line);
      texture_projection got = projection_of(reading.face);
      double error = got.valid ? 0.0 : std::numeric_limits<double>::infinity();
      for (const point3& vertex : vertices) {
        double at = texture_difference(expected, got, vertex);
        error = at > error || std::isnan(at) ? at : error;
      }
      count_face(original, reading, error, &figures[m]);
    }
  }
}

double percent(std::size_t part, std::size_t whole) {
  return whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    (void)std::fprintf(stderr, "usage: whole_numbers_report map...\n");
    return 1;
  }
  std::printf(
      "| map | conversion | faces | within 0.01 texel | within 0.51 texel | exact-form faces | "
      "within 0.01 | within 0.51 | worst (line) | fractional offsets / rotation / points | "
      "planes moved | reported off "
      "|\n|---|---|---:|---:|---:|---:|---:|---:|---:|---|---:|---:|\n");
  for (int a = 1; a < argc; ++a) {
    std::string text = read_file(argv[a]);
    brush_map map = read_brush_map(text);
    tally figures[measured_count];
    for (const map_brush& brush : map.brushes) {
      measure_brush(text, brush, figures);
    }
    std::string name = argv[a];
    name = name.substr(name.find_last_of('/') + 1);
    for (int m = 0; m < measured_count; ++m) {
      const tally& t = figures[m];
      std::printf(
          "| %s | %s | %zu | %.1f %% | %.1f %% | %zu | %.1f %% | %.1f %% | %.4g (%zu) | %.1f %% / "
          "%.1f %% / %.1f %% | %zu | %zu |\n",
          name.c_str(), measured_names[m], t.compared, percent(t.within_hundredth, t.compared),
          percent(t.within_half, t.compared), t.exact, percent(t.exact_within_hundredth, t.exact),
          percent(t.exact_within_half, t.exact), t.exact_worst, t.exact_worst_line,
          percent(t.fractional_offsets, t.compared), percent(t.fractional_rotation, t.compared),
          percent(t.fractional_points, t.compared), t.planes_moved, t.reported_off);
    }
  }
  return 0;
}
