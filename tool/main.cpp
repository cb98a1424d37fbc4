// map220: converts a map between the standard and the Valve 220 layout of its face lines.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console.h"
#include "convert_map.h"
#include "file_system.h"
#include "map_batch.h"
#include "map_report.h"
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
    "  --out-dir DIR     convert one or more maps into the folder DIR, each under its own name:\n"
    "                    map220 [options] --out-dir DIR MAP...\n"
    "  --report FILE     list in FILE every face line that each note counts, for TrenchBroom:\n"
    "                    open the map, Edit > Select by Line Number, paste the note's line\n"
    "  --help            show this text and exit\n"
    "  --version         show the version and exit\n";

// What is wrong with the arguments: the first fault, in their order, stops the tool.
enum argument_fault {
  no_fault,
  unknown_option,
  unknown_layout,
  missing_layout,
  missing_folder,
  missing_report
};

// What the command line asks for. Options may stand anywhere; "--" ends them, and every later
// argument is a path even when it starts with "-". "--to" takes the next argument as its
// layout, or the text after "--to=". "-h" and "-v" are "--help" and "--version"; any other
// argument that starts with "-" is an unknown option, but "-" alone, the standard stream.
struct command_line {
  const char* paths[2];
  int path_count;
  const char* extra_path;  // the first path beyond the second
  const char** path_list;  // every path in order, when the caller gives room for them
  const char* out_dir;     // --out-dir: the maps' folder, or null
  const char* report;      // --report: the report's path, or null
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

// Sets the path that --out-dir or --report names (null when it ends the command line), or the
// fault when there is none.
void read_path_option(const char* path, const char** option, argument_fault fault,
                      command_line* line) {
  if (path == nullptr || *path == '\0') {
    if (line->fault == no_fault) {
      line->fault = fault;
    }
  } else {
    *option = path;
  }
}

void read_option(const char* argument, command_line* line) {
  if (std::strcmp(argument, "--keep-alignment") == 0) {
    line->options.keep_alignment = 1;
  } else if (std::strncmp(argument, "--to=", 5) == 0) {
    read_target_layout(argument + 5, line);
  } else if (std::strncmp(argument, "--out-dir=", 10) == 0) {
    read_path_option(argument + 10, &line->out_dir, missing_folder, line);
  } else if (std::strncmp(argument, "--report=", 9) == 0) {
    read_path_option(argument + 9, &line->report, missing_report, line);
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

command_line read_command_line(int argc, char** argv, const char** path_list) {
  command_line line{};
  line.path_list = path_list;
  line.options.target = target_automatic;
  int options_end = 0;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (!options_end && argument[0] == '-' && !names_standard_stream(argument)) {
      if (std::strcmp(argument, "--") == 0) {
        options_end = 1;
      } else if (std::strcmp(argument, "--to") == 0) {
        read_target_layout(i + 1 < argc ? argv[++i] : nullptr, &line);
      } else if (std::strcmp(argument, "--out-dir") == 0) {
        read_path_option(i + 1 < argc ? argv[++i] : nullptr, &line.out_dir, missing_folder, &line);
      } else if (std::strcmp(argument, "--report") == 0) {
        read_path_option(i + 1 < argc ? argv[++i] : nullptr, &line.report, missing_report, &line);
      } else {
        read_option(argument, &line);
      }
      continue;
    }
    if (line.path_list != nullptr) {
      line.path_list[line.path_count] = argument;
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
    case missing_folder:
      write_console_text(stderr, "map220: --out-dir needs a folder for the maps\n");
      break;
    case missing_report:
      write_console_text(stderr, "map220: --report needs a file to write the report to\n");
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

#ifdef _WIN32
// cmd leaves "*" and "?" to the program: with --out-dir, each path with one in its last name
// becomes the files it matches, sorted, and a path that matches none stays as typed, so that its
// open names it. The list is made anew, once for the life of the process. Without --out-dir the
// paths are taken as typed: "map220 *.map" in a folder of two maps would else convert the first
// over the second, and "map220 in.map out*.map" over any map that matches.
int expand_path_wildcards(command_line* line) {
  if (line->out_dir == nullptr) {
    return 1;
  }
  std::size_t capacity = static_cast<std::size_t>(line->path_count) + 1;
  const char** paths = static_cast<const char**>(std::malloc(capacity * sizeof(const char*)));
  std::size_t count = 0;
  for (int i = 0; paths != nullptr && i < line->path_count; ++i) {
    int matches = 0;
    char** found = expand_wildcard(line->path_list[i], &matches);
    std::size_t more = found != nullptr ? static_cast<std::size_t>(matches) : 1;
    if (count + more >= capacity) {
      capacity = 2 * capacity > count + more ? 2 * capacity : count + more + 1;
      void* grown = std::realloc(static_cast<void*>(paths), capacity * sizeof(const char*));
      if (grown == nullptr) {
        std::free(static_cast<void*>(paths));
        return 0;
      }
      paths = static_cast<const char**>(grown);
    }
    if (found == nullptr) {
      paths[count++] = line->path_list[i];
    } else {
      for (int match = 0; match < matches; ++match) {
        paths[count++] = found[match];
      }
    }
  }
  if (paths == nullptr) {
    return 0;
  }
  line->path_list = paths;
  line->path_count = static_cast<int>(count);
  for (int i = 0; i < 2 && i < line->path_count; ++i) {
    line->paths[i] = paths[i];
  }
  line->extra_path = line->path_count > 2 ? paths[2] : nullptr;
  return 1;
}
#endif

// One conversion with --report: the report opened first, so that a path where it cannot be
// written stops the tool before the map is, and written whole once the map is.
int convert_with_report(const command_line& line) {
  if (refuse_report_to_stream(line.report)) {
    return 1;
  }
  report_target target = find_report_target(line.report);
  int replaces_input = report_replaces(target, line.paths[0]);
  int replaces_output = report_replaces(target, line.paths[1]);
  end_report_target(&target);
  if (replaces_input || replaces_output) {
    report_replacing_map(line.report, replaces_input ? line.paths[0] : line.paths[1]);
    return 1;
  }
  map_report report;
  failure_reason reason = 0;
  if (!open_map_report(&report, line.report, &reason)) {
    report_report_failure(pass_output_not_opened, reason, line.report);
    return 1;
  }
  counted_lines lines{};
  convert_options options = line.options;
  options.counted = &lines;
  pass_result result = convert_map_file(line.paths[0], line.paths[1], options);
  int converted = result.status == pass_completed;
  if (converted) {
    add_map_to_report(&report, line.paths[0], result, line.options, lines);
  }
  free_counted_lines(&lines);
  pass_status written = close_map_report(&report, converted, &reason);
  if (!converted) {
    return 1;
  }
  report_completion(line, result);
  if (written != pass_completed) {
    report_report_failure(written, reason, line.report);
    return 1;
  }
  return 0;
}

int convert_paths(const command_line& line, const char* program);

// The command line, with room for every path in path_list (argc of them).
int run_command_line(int argc, char** argv, const char** path_list) {
  const char* program = argc > 0 ? argv[0] : "map220";
  command_line line = read_command_line(argc, argv, path_list);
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
#ifdef _WIN32
  if (!expand_path_wildcards(&line)) {
    (void)std::fputs("Error: out of memory!\n", stderr);
    return 1;
  }
  int status = convert_paths(line, program);
  if (line.path_list != path_list) {
    std::free(static_cast<void*>(line.path_list));
  }
  return status;
#else
  return convert_paths(line, program);
#endif
}

// The conversion the paths ask for: a batch into the folder of --out-dir, or one map.
int convert_paths(const command_line& line, const char* program) {
  if (line.out_dir != nullptr) {
    if (line.path_count == 0) {
      write_usage(stdout, program);
      write_console_text(stderr, "map220: --out-dir needs one or more maps to convert\n");
      return 1;
    }
    map_batch batch{};
    batch.maps = line.path_list;
    batch.map_count = static_cast<std::size_t>(line.path_count);
    batch.folder = line.out_dir;
    batch.options = line.options;
    batch.quiet = line.quiet;
    batch.report_path = line.report;
    return convert_map_batch(batch);
  }
  if (line.path_count != 2) {
    write_usage(stdout, program);
    if (line.extra_path != nullptr) {
      write_path_text(stderr, "map220: too many paths, from '", line.extra_path,
                      "' on: give one input map and one output map, or --out-dir DIR and the "
                      "maps to convert into DIR\n");
    }
    return 1;
  }
  if (line.report != nullptr) {
    return convert_with_report(line);
  }
  pass_result result = convert_map_file(line.paths[0], line.paths[1], line.options);
  if (result.status != pass_completed) {
    return 1;
  }
  report_completion(line, result);
  return 0;
}

// The arguments are UTF-8 on Windows, bytes as given elsewhere.
int run_tool(int argc, char** argv) {
  // Room for every path, as --out-dir converts them all.
  const char** path_list = static_cast<const char**>(
      std::malloc((static_cast<std::size_t>(argc) + 1) * sizeof(const char*)));
  if (path_list == nullptr) {
    (void)std::fputs("Error: out of memory!\n", stderr);
    return 1;
  }
  int status = run_command_line(argc, argv, path_list);
  std::free(path_list);
  return status;
}

}  // namespace

#ifdef _WIN32
// The C runtime's switch for expanding "*" and "?" in the arguments. The runtime expands none,
// whatever its default: the tool expands the paths of --out-dir itself (expand_path_wildcards),
// and only those, so that a layout or a report's name reaches it as typed, and "map220 *.map
// out.map" in a folder of maps is refused as too many paths rather than a conversion of one map
// over another.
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
