// map220: converts a map between the standard and the Valve 220 layout of its face lines.
#include <cstdio>
#include <cstring>

#include "console.h"
#include "convert_map.h"

#ifndef MAP220_VERSION
#define MAP220_VERSION "unknown"
#endif

namespace {

// The texts that list the options, one line each, under the usage line.
const char option_lines[] =
    "  --keep-alignment  keep every texture where it was (exact axes, fitted standard fields)\n"
    "  --help            show this text and exit\n"
    "  --version         show the version and exit\n";

// What the command line asks for. Options may stand anywhere; "--" ends them, and every later
// argument is a path even when it starts with "--". Paths beyond the second are ignored.
struct command_line {
  const char* paths[2];
  int path_count;
  convert_options options;
  int asks_for_help;
  int asks_for_version;
  const char* unknown_option;  // the first argument that looks like an option and is none
};

command_line read_command_line(int argc, char** argv) {
  command_line line{{nullptr, nullptr}, 0, {0, target_automatic}, 0, 0, nullptr};
  int options_end = 0;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (!options_end && std::strncmp(argument, "--", 2) == 0) {
      if (std::strcmp(argument, "--") == 0) {
        options_end = 1;
      } else if (std::strcmp(argument, "--keep-alignment") == 0) {
        line.options.keep_alignment = 1;
      } else if (std::strcmp(argument, "--help") == 0) {
        line.asks_for_help = 1;
      } else if (std::strcmp(argument, "--version") == 0) {
        line.asks_for_version = 1;
      } else if (line.unknown_option == nullptr) {
        line.unknown_option = argument;
      }
      continue;
    }
    if (line.path_count < 2) {
      line.paths[line.path_count] = argument;
    }
    ++line.path_count;
  }
  return line;
}

// A console text that holds a path: the path goes through write_console_text on its own, so
// that it reaches the console whole however long it is.
void write_path_text(std::FILE* stream, const char* before, const char* path, const char* after) {
  write_console_text(stream, before);
  write_console_text(stream, path);
  write_console_text(stream, after);
}

void write_usage(std::FILE* stream, const char* program) {
  write_console_text(stream,
                     "VOLKE convert Kingpin map to Kingpin valve map file.\nOr backwards\n");
  write_path_text(stream, "Usage: ", program, " <input.map> <output.map>\n");
  write_console_text(stream, option_lines);
}

// The arguments are UTF-8 on Windows, bytes as given elsewhere.
int run_tool(int argc, char** argv) {
  const char* program = argc > 0 ? argv[0] : "map220";
  command_line line = read_command_line(argc, argv);
  if (line.unknown_option != nullptr) {
    write_path_text(stderr, "map220: unknown option '", line.unknown_option, "'\n");
    write_usage(stderr, program);
    return 1;
  }
  if (line.asks_for_help) {
    write_usage(stdout, program);
    return 0;
  }
  if (line.asks_for_version) {
    write_console_text(stdout, "map220 " MAP220_VERSION "\n");
    return 0;
  }
  if (line.path_count < 2) {
    write_usage(stdout, program);
    return 1;
  }
  pass_result result = convert_map_file(line.paths[0], line.paths[1], line.options);
  if (result.status != pass_completed) {
    return 1;
  }
  write_path_text(stdout, "Conversion complete! Output saved to ", line.paths[1], "\n");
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
