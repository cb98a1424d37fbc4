// whole_number_report [--origin] original.map converted.map [listed]: how the stock Kingpin
// compiler, which reads a standard line's points, offsets and rotation with atoi, lays the
// textures of a standard conversion against the original, measured at every vertex of the
// original's faces. Prints one table row (faces within 0.01 and 0.51 texel, the share of faces
// whose converted line carries fractional offsets, rotation or points, the count of each
// verdict, the worst errors), then the unexplained faces, the first listed of them (10 unless
// told) with both texts. --origin turns the rotation's fraction about the texture origin rather
// than the face's centre, for fields rounded as they stand. Status 0 when the maps could be
// compared, 1 otherwise.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "test_files.h"
#include "whole_number_check.h"

namespace {

// 5179 as "5,179".
std::string grouped(std::size_t value) {
  std::string digits = std::to_string(value);
  std::string text;
  for (std::size_t at = 0; at < digits.size(); ++at) {
    if (at > 0 && (digits.size() - at) % 3 == 0) {
      text += ',';
    }
    text += digits[at];
  }
  return text;
}

std::string share(std::size_t part, std::size_t whole) {
  char text[32];
  double percent = whole == 0 ? 0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
  int written = std::snprintf(text, sizeof text, "%.1f %%", percent);
  return written > 0 && static_cast<std::size_t>(written) < sizeof text ? text : "?";
}

std::string texels(double error, std::size_t line) {
  char text[64];
  int written = 0;
  if (error >= 100) {
    std::string whole = grouped(static_cast<std::size_t>(std::lround(error)));
    written = std::snprintf(text, sizeof text, "%s texels (line %zu)", whole.c_str(), line);
  } else {
    written = std::snprintf(text, sizeof text, "%.3g texels (line %zu)", error, line);
  }
  return written > 0 && static_cast<std::size_t>(written) < sizeof text ? text : "?";
}

void print_row(const std::string& name, const whole_number_summary& s) {
  std::printf(
      "| map | faces | within 0.01 texel | within %.2f texel | fractional offsets / rotation / "
      "points | no exact form | plane moved | rotation's fraction | unexplained | worst | worst "
      "with an exact form |\n"
      "|---|---:|---:|---:|---|---:|---:|---:|---:|---:|---:|\n",
      whole_number_tolerance);
  std::printf(
      "| %s | %s | %s | %s | %s / %s / %s of faces | %s | %s | %s | %s | %s | %s |\n", name.c_str(),
      grouped(s.compared).c_str(), share(s.within_hundredth, s.compared).c_str(),
      share(s.within_half, s.compared).c_str(), share(s.fractional_offsets, s.compared).c_str(),
      share(s.fractional_rotation, s.compared).c_str(),
      share(s.fractional_points, s.compared).c_str(), grouped(s.verdicts[no_exact_form]).c_str(),
      grouped(s.verdicts[plane_moved]).c_str(), grouped(s.verdicts[rotation_fraction]).c_str(),
      grouped(s.verdicts[unexplained]).c_str(), texels(s.worst, s.worst_line).c_str(),
      texels(s.worst_exact, s.worst_exact_line).c_str());
  std::printf(
      "faces with an exact standard form: %s, within %.2f texel %s; planes moved: %s; without a "
      "plane facing the original's way: %s (not among the worst)\n",
      grouped(s.with_exact_form).c_str(), whole_number_tolerance,
      share(s.exact_within_half, s.with_exact_form).c_str(), grouped(s.planes_moved).c_str(),
      grouped(s.broken).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  int pivot = pivot_face_centre;
  int first = 1;
  if (argc > 1 && std::strcmp(argv[1], "--origin") == 0) {
    pivot = pivot_texture_origin;
    first = 2;
  }
  if (argc - first < 2) {
    (void)std::fprintf(stderr,
                       "usage: whole_number_report [--origin] original.map converted.map "
                       "[listed]\n");
    return 1;
  }
  std::string original = read_file(argv[first]);
  std::string converted = read_file(argv[first + 1]);
  std::size_t listed = argc - first > 2 ? std::strtoul(argv[first + 2], nullptr, 10) : 10;
  whole_number_comparison comparison = compare_whole_numbers(original, converted, pivot);
  if (!comparison.problem.empty()) {
    (void)std::fprintf(stderr, "whole_number_report: %s\n", comparison.problem.c_str());
    return 1;
  }
  print_row(std::filesystem::path(argv[first]).filename().string(), comparison.summary);
  std::size_t count = 0;
  for (const whole_number_face& face : unexplained_faces(comparison)) {
    if (++count > listed) {
      break;
    }
    std::string before(line_text(original, face.original_line));
    std::string after(line_text(converted, face.converted_line));
    std::printf(
        "line %zu: %.6g texel (the rotation's fraction accounts for %.3g)%s%s%s\n  < %s\n"
        "  > %s\n",
        face.original_line, face.error, face.rotation_share,
        face.broken ? ", no plane facing the original's way" : "",
        face.row_moved ? ", base row moved" : "", face.moved ? ", plane moved" : "", before.c_str(),
        after.c_str());
  }
  return 0;
}
