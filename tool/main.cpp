// map220: converts a map between the standard and the Valve 220 layout of its face lines.
#include <cstdio>
#include <cstring>

#include "console.h"
#include "convert_map.h"
#include "file_system.h"
#include "notes.h"

#ifndef MAP220_VERSION
#define MAP220_VERSION "unknown"
#endif

namespace {

// The texts that list the options, one line each, under the usage line.
const char option_lines[] =
    "  --keep-alignment  keep every texture where it was (exact axes, fitted standard fields)\n"
    "  --to LAYOUT       write every face in LAYOUT: valve220 or standard\n"
    "  --whole-numbers   write standard faces in whole numbers, for compilers that read them so\n"
    "  --quiet           print no notes after the conversion, only errors\n"
    "  --help            show this text and exit\n"
    "  --version         show the version and exit\n";

// What is wrong with the arguments: the first fault, in their order, stops the tool.
enum argument_fault { no_fault, unknown_option, unknown_layout, missing_layout };

// What the command line asks for. Options may stand anywhere; "--" ends them, and every later
// argument is a path even when it starts with "-". "--to" takes the next argument as its
// layout, or the text after "--to=". "-h" and "-v" are "--help" and "--version"; any other
// argument that starts with "-" is an unknown option, but "-" alone, the standard stream.
struct command_line {
  const char* paths[2];
  int path_count;
  const char* extra_path;  // the first path beyond the second
  convert_options options;
  int quiet;
  int asks_for_help;
  int asks_for_version;
  argument_fault fault;
  const char* fault_argument;  // the unknown option, or the layout that is none
};

// Sets the layout that --to names, or the fault. layout is null when --to ends the command line.
void read_target_layout(const char* layout, command_line* line) {
  if (line->fault != no_fault) {
    return;
  }
  if (layout == nullptr || *layout == '\0') {
    line->fault = missing_layout;
  } else if (std::strcmp(layout, "valve220") == 0) {
    line->options.target = target_valve220;
  } else if (std::strcmp(layout, "standard") == 0) {
    line->options.target = target_standard;
  } else {
    line->fault = unknown_layout;
    line->fault_argument = layout;
  }
}

void read_option(const char* argument, command_line* line) {
  if (std::strcmp(argument, "--keep-alignment") == 0) {
    line->options.keep_alignment = 1;
  } else if (std::strncmp(argument, "--to=", 5) == 0) {
    read_target_layout(argument + 5, line);
  } else if (std::strcmp(argument, "--whole-numbers") == 0) {
    line->options.whole_numbers = 1;
  } else if (std::strcmp(argument, "--quiet") == 0) {
    line->quiet = 1;
  } else if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
    line->asks_for_help = 1;
  } else if (std::strcmp(argument, "--version") == 0 || std::strcmp(argument, "-v") == 0) {
    line->asks_for_version = 1;
  } else if (line->fault == no_fault) {
    line->fault = unknown_option;
    line->fault_argument = argument;
  }
}

command_line read_command_line(int argc, char** argv) {
  command_line line{};
  line.options.target = target_automatic;
  int options_end = 0;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (!options_end && argument[0] == '-' && !names_standard_stream(argument)) {
      if (std::strcmp(argument, "--") == 0) {
        options_end = 1;
      } else if (std::strcmp(argument, "--to") == 0) {
        read_target_layout(i + 1 < argc ? argv[++i] : nullptr, &line);
      } else {
        read_option(argument, &line);
      }
      continue;
    }
    if (line.path_count < 2) {
      line.paths[line.path_count] = argument;
    } else if (line.extra_path == nullptr) {
      line.extra_path = argument;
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

// The fault in the arguments, on stderr: "map220: unknown layout 'x' for --to: use valve220 or
// standard".
void report_fault(const command_line& line, const char* program) {
  switch (line.fault) {
    case no_fault:
      break;
    case unknown_option:
      write_path_text(stderr, "map220: unknown option '", line.fault_argument, "'; see --help\n");
      write_usage(stderr, program);
      break;
    case unknown_layout:
      write_path_text(stderr, "map220: unknown layout '", line.fault_argument,
                      "' for --to: use valve220 or standard\n");
      break;
    case missing_layout:
      write_console_text(stderr, "map220: --to needs a layout: use valve220 or standard\n");
      break;
  }
}

// After a completed conversion: the completion message, on stdout unless the map went there
// ("-", or a path such as /dev/stdout that leads to it), then the notes on stderr unless the
// command line asks for quiet.
void report_completion(const command_line& line, const pass_result& result) {
  const char* output = line.paths[1];
  if (names_standard_stream(output)) {
    write_console_text(stderr, "Conversion complete! Output saved to standard output\n");
  } else if (leads_to_open_file(stdout, output)) {
    write_path_text(stderr, "Conversion complete! Output saved to ", output, "\n");
  } else {
    write_path_text(stdout, "Conversion complete! Output saved to ", output, "\n");
    // Ahead of the notes also where both streams go to one pipe, as an editor's log takes them.
    (void)std::fflush(stdout);
  }
  if (line.quiet) {
    return;
  }
  char notes[notes_text_size];
  if (write_notes(result, line.options, notes, sizeof notes) > 0) {
    write_console_text(stderr, notes);
  }
}

// The arguments are UTF-8 on Windows, bytes as given elsewhere.
int run_tool(int argc, char** argv) {
  const char* program = argc > 0 ? argv[0] : "map220";
  command_line line = read_command_line(argc, argv);
  if (line.fault != no_fault) {
    report_fault(line, program);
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
  if (line.path_count != 2) {
    write_usage(stdout, program);
    if (line.extra_path != nullptr) {
      write_path_text(stderr, "map220: too many paths, from '", line.extra_path,
                      "' on: give one input map and one output map\n");
    }
    return 1;
  }
  pass_result result = convert_map_file(line.paths[0], line.paths[1], line.options);
  if (result.status != pass_completed) {
    return 1;
  }
  report_completion(line, result);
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
