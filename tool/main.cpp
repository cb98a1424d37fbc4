// map220: converts a map between the standard and the Valve 220 layout of its face lines.
#include <cstdio>

#include "convert_map.h"
#include "file_system.h"

namespace {

// A console text that holds a path: the path goes through write_console_text on its own, so
// that it reaches the console whole however long it is.
void write_path_text(const char* before, const char* path, const char* after) {
  write_console_text(stdout, before);
  write_console_text(stdout, path);
  write_console_text(stdout, after);
}

// The arguments are UTF-8 on Windows, bytes as given elsewhere.
int run_tool(int argc, char** argv) {
  if (argc <= 2) {
    write_console_text(stdout,
                       "VOLKE convert Kingpin map to Kingpin valve map file.\nOr backwards\n");
    write_path_text("Usage: ", argc > 0 ? argv[0] : "map220", " <input.map> <output.map>\n");
    return 1;
  }
  if (!convert_map_file(argv[1], argv[2])) {
    return 1;
  }
  write_path_text("Conversion complete! Output saved to ", argv[2], "\n");
  return 0;
}

}  // namespace

#ifdef _WIN32
// The C runtime's switch for expanding "*" and "?" in the arguments. The tool expands none,
// whatever the runtime's default: a path reaches the file open as typed, so that
// "map220 *.map out.map" cannot become a conversion of one map over another.
// NOLINTBEGIN(readability-identifier-naming, bugprone-reserved-identifier): the runtime's name
extern "C" int _dowildcard;
int _dowildcard = 0;
// NOLINTEND(readability-identifier-naming, bugprone-reserved-identifier)

// The wide entry point (linked with -municode) gets every character of the command line, also
// those outside the ANSI code page, which main's arguments would have lost.
int wmain(int argc, wchar_t** argv) {
  char** arguments = utf8_arguments(argc, argv);
  if (arguments == nullptr) {
    (void)std::fputs("Error: out of memory!\n", stderr);
    return 1;
  }
  return run_tool(argc, arguments);
}
#else
int main(int argc, char** argv) {
  return run_tool(argc, argv);
}
#endif
