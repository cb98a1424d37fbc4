// texture_report original.map converted.map [worst]: how far the textures of a conversion moved,
// measured at every vertex of every brush face with the compilers' projection. Prints one line
// per layout of the original's faces, then the faces with the largest errors (worst of them, 5
// unless told) with both texts. Status 0 when the maps could be compared, 1 otherwise.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "projection_check.h"
#include "test_files.h"

namespace {

void print_summary(const char* direction, const layout_summary& summary) {
  if (summary.faces == 0) {
    return;
  }
  double share = summary.compared == 0 ? 0
                                       : 100.0 * static_cast<double>(summary.within) /
                                             static_cast<double>(summary.compared);
  std::printf(
      "%s: faces %zu, valid projection %zu, with vertices %zu, within %.2f texel %zu (%.1f %%), "
      "sheared %zu, not sheared within %zu of %zu, worst %.6g texel at line %zu\n",
      direction, summary.faces, summary.valid, summary.compared, texel_tolerance, summary.within,
      share, summary.sheared, summary.exact_within, summary.exact_compared, summary.worst,
      summary.worst_line);
}

const char* kind_name(int kind) {
  return kind == face_standard ? "standard" : (kind == face_valve ? "valve" : "unread");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    (void)std::fprintf(stderr, "usage: texture_report original.map converted.map [worst]\n");
    return 1;
  }
  std::string original = read_file(argv[1]);
  std::string converted = read_file(argv[2]);
  std::size_t worst_count = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 5;
  map_comparison comparison = compare_maps(original, converted);
  if (!comparison.problem.empty()) {
    (void)std::fprintf(stderr, "texture_report: %s\n", comparison.problem.c_str());
    return 1;
  }
  print_summary("standard to valve 220", comparison.from_standard);
  print_summary("valve 220 to standard", comparison.from_valve);
  for (const face_comparison& face : worst_faces(comparison, worst_count)) {
    if (!(face.error > texel_tolerance)) {
      break;
    }
    std::string before(line_text(original, face.original_line));
    std::string after(line_text(converted, face.converted_line));
    std::printf("line %zu (%s%s%s, %d vertices): %.6g texel\n  < %s\n  > %s\n", face.original_line,
                kind_name(face.original_kind), face.sheared ? ", sheared" : "",
                face.row_moved ? ", base row moved" : "", face.vertices, face.error, before.c_str(),
                after.c_str());
  }
  return 0;
}
