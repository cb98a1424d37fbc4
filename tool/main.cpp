// map220: converts a map between the standard and the Valve 220 layout of its face lines.
#include <cstdio>

#include "convert_map.h"

int main(int argc, char** argv) {
  if (argc <= 2) {
    std::printf("VOLKE convert Kingpin map to Kingpin valve map file.\nOr backwards\n");
    std::printf("Usage: %s <input.map> <output.map>\n", argc > 0 ? argv[0] : "map220");
    return 1;
  }
  if (!convert_map_file(argv[1], argv[2])) {
    return 1;
  }
  std::printf("Conversion complete! Output saved to %s\n", argv[2]);
  return 0;
}
