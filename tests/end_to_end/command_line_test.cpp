// The real binary, run as a user runs it (tool_runs.h).
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "map_properties.h"
#include "test_files.h"
#include "tool_runs.h"

namespace {

const char banner[] = "VOLKE convert Kingpin map to Kingpin valve map file.\nOr backwards\n";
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

TEST(CommandLine, PrintsUsageWithoutTwoPaths) {
  TempDir dir;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{(dir.path() / "in.map").string()}}) {
    run_result run = run_tool(args);
    EXPECT_EQ(1, run.status);
    ASSERT_EQ(0u, run.out.find(banner)) << run.out;
    std::string usage = run.out.substr(sizeof banner - 1);
    EXPECT_EQ(0u, usage.find("Usage: ")) << usage;
    EXPECT_TRUE(usage.ends_with(std::string(" <input.map> <output.map>\n") + option_lines))
        << usage;
    EXPECT_EQ("", run.err);
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// A third path is refused before any file is opened, as "map220 *.map" in a folder of maps would
// otherwise convert the first over the second: the usage on stdout, as for too few, and a line on
// stderr that names the first path too many.
TEST(CommandLine, RefusesMoreThanTwoPaths) {
  TempDir dir;
  const std::string map = "{\n\"classname\" \"worldspawn\"\n}\n";
  std::vector<std::string> maps;
  for (const char* name : {"a.map", "b.map", "c.map", "d.map"}) {
    maps.push_back((dir.path() / name).string());
    write_file(maps.back(), map);
  }
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string named;
  } cases[] = {
      {"three maps", {maps[0], maps[1], maps[2]}, maps[2]},
      {"four maps, as *.map gives them", {maps[0], maps[1], maps[2], maps[3]}, maps[2]},
      {"options among them", {"--keep-alignment", maps[0], maps[1], "--quiet", maps[3]}, maps[3]},
      {"a third one after --", {maps[0], "--", maps[1], "--c.map"}, "--c.map"},
      {"a missing third one", {maps[0], maps[1], "extra"}, "extra"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    run_result run = run_tool(c.args);
    EXPECT_EQ(1, run.status);
    ASSERT_EQ(0u, run.out.find(banner)) << run.out;
    EXPECT_TRUE(run.out.ends_with(std::string(" <input.map> <output.map>\n") + option_lines));
    EXPECT_EQ("map220: too many paths, from '" + c.named +
                  "' on: give one input map and one output map, or --out-dir DIR and the maps to "
                  "convert into DIR\n",
              run.err);
    for (const std::string& path : maps) {
      EXPECT_EQ(map, read_file(path)) << path;
    }
  }
  EXPECT_EQ(4, std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()));
  EXPECT_FALSE(fs::exists("extra"));
}

// --help and --version answer on stdout with status 0, wherever they stand; an unknown option is
// an error that touches no file; "--" ends the options.
TEST(CommandLine, ReadsOptionsAnywhereBeforeOrAfterThePaths) {
  TempDir dir;
  fs::path input = dir.path() / "in.map";
  write_file(input, "{\n\"classname\" \"worldspawn\"\n}\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"},
        std::vector<std::string>{input.string(), (dir.path() / "x.map").string(), "--help"}}) {
    run_result help = run_tool(args);
    EXPECT_EQ(0, help.status);
    ASSERT_EQ(0u, help.out.find(banner)) << help.out;
    EXPECT_TRUE(help.out.ends_with(std::string(" <input.map> <output.map>\n") + option_lines));
    EXPECT_EQ("", help.err);
  }
  run_result version = run_tool({"--version"});
  EXPECT_EQ(0, version.status);
  EXPECT_EQ("map220 1.0.0\n", version.out);

  for (const char* unknown : {"--keep_alignment", "--", "--x"}) {
    std::vector<std::string> args{input.string(), (dir.path() / "out.map").string()};
    if (std::string(unknown) == "--") {
      args = {"--bogus", "--", input.string(), (dir.path() / "out.map").string()};
    } else {
      args.push_back(unknown);
    }
    run_result run = run_tool(args);
    EXPECT_EQ(1, run.status) << unknown;
    EXPECT_EQ("", run.out);
    EXPECT_EQ(0u, run.err.find("map220: unknown option '")) << run.err;
    EXPECT_TRUE(run.err.ends_with(std::string(" <input.map> <output.map>\n") + option_lines));
    EXPECT_FALSE(fs::exists(dir.path() / "out.map"));
  }

  // After "--" a path may start with "--"; the option works before or after the paths.
  fs::path dashed = dir.path() / "--out.map";
  run_result run = run_tool({"--keep-alignment", "--", input.string(), dashed.string()});
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_TRUE(fs::exists(dashed));
  run = run_tool({input.string(), (dir.path() / "after.map").string(), "--keep-alignment"});
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ(read_file(dashed), read_file(dir.path() / "after.map"));
}

// Options as people type them: "-h" and "-v" answer as --help and --version; any other argument
// that starts with "-" (but "-" alone, a standard stream) is an unknown option, refused with the
// way to the help before any file is opened, wherever it stands; after "--" it is a path.
TEST(CommandLine, TakesShortOptionsAndRefusesUnknownDashes) {
  TempDir dir;
  write_file(dir.path() / "in.map", "{\n\"classname\" \"worldspawn\"\n}\n");
  const std::string usage_end = std::string(" <input.map> <output.map>\n") + option_lines;
  const struct {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string out_start;  // stdout begins with it ("" : stdout is empty)
    std::string err;        // stderr begins with it, and then ends with the usage, when not ""
    const char* written;    // the file the run writes in the folder, or null
  } cases[] = {
      {"-h", {"-h"}, 0, banner, "", nullptr},
      {"-h after the paths", {"in.map", "out.map", "-h"}, 0, banner, "", nullptr},
      {"-v", {"-v"}, 0, "map220 1.0.0\n", "", nullptr},
      {"-v before the paths", {"-v", "in.map", "out.map"}, 0, "map220 1.0.0\n", "", nullptr},
      {"-k after the paths",
       {"in.map", "out.map", "-k"},
       1,
       "",
       "map220: unknown option '-k'; see --help\n",
       nullptr},
      {"-k before them",
       {"-k", "in.map", "out.map"},
       1,
       "",
       "map220: unknown option '-k'; see --help\n",
       nullptr},
      {"a dashed output path",
       {"in.map", "-out.map"},
       1,
       "",
       "map220: unknown option '-out.map'; see --help\n",
       nullptr},
      {"-h is no help after --", {"--", "-h", "out.map"}, 1, "", "", nullptr},
      {"a long unknown one",
       {"--kep-alignment", "in.map", "out.map"},
       1,
       "",
       "map220: unknown option '--kep-alignment'; see --help\n",
       nullptr},
      {"a dashed path after --",
       {"in.map", "--", "-k.map"},
       0,
       "Conversion complete!",
       "",
       "-k.map"},
      {"- alone is standard output", {"in.map", "-"}, 0, "{\n", "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    run_setup setup;
    setup.folder = dir.path();
    run_result run = run_tool(c.args, setup);
    EXPECT_EQ(c.status, run.status);
    if (c.out_start.empty()) {
      EXPECT_EQ("", run.out);
    } else {
      EXPECT_EQ(0u, run.out.find(c.out_start)) << run.out;
    }
    if (!c.err.empty()) {
      EXPECT_EQ(0u, run.err.find(c.err)) << run.err;
      EXPECT_TRUE(run.err.ends_with(usage_end)) << run.err;
    } else {
      EXPECT_EQ(std::string::npos, run.err.find("unknown option")) << run.err;
    }
    if (c.err.empty() && c.status == 0) {
      EXPECT_EQ(std::string(c.args.back() == "-" ? "Conversion complete! Output saved to standard "
                                                   "output\n"
                                                 : ""),
                run.err.substr(0, run.err.find("map220: no brush")));
    }
    // Nothing but the input and what the run is to write.
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "in.map" || (c.written != nullptr && name == c.written)) << name;
    }
    if (c.written != nullptr) {
      EXPECT_TRUE(fs::exists(dir.path() / c.written));
      fs::remove(dir.path() / c.written);
    }
  }
}

// --to takes valve220 or standard, as the next argument or after "="; anything else, or nothing,
// is an error that names both, and no file is opened.
TEST(CommandLine, ReadsTheTargetLayout) {
  TempDir dir;
  fs::path input = dir.path() / "in.map";
  fs::path output = dir.path() / "out.map";
  write_file(input, "{\n\"classname\" \"worldspawn\"\n}\n");
  const std::string use = "' for --to: use valve220 or standard\n";
  const std::string missing = "map220: --to needs a layout: use valve220 or standard\n";
  const struct {
    std::vector<std::string> options;
    std::string error;
  } bad[] = {
      {{"--to", "x"}, "map220: unknown layout 'x" + use},
      {{"--to=Valve220"}, "map220: unknown layout 'Valve220" + use},
      {{"--to=valve"}, "map220: unknown layout 'valve" + use},
      {{"--to", "--quiet"}, "map220: unknown layout '--quiet" + use},  // taken as the layout
      {{"--to=standard", "--to", "220"}, "map220: unknown layout '220" + use},
      {{"--to="}, missing},
      {{"--help", "--to"}, missing},  // the fault comes before --help
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.options[0] + " " + (c.options.size() > 1 ? c.options[1] : ""));
    std::vector<std::string> args = {input.string(), output.string()};
    args.insert(c.options[0] == "--help" ? args.end() : args.begin(), c.options.begin(),
                c.options.end());
    run_result run = run_tool(args);
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("", run.out);
    EXPECT_EQ(c.error, run.err);
    EXPECT_FALSE(fs::exists(output));
  }
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--to", "valve220"}, std::vector<std::string>{"--to=standard"},
        std::vector<std::string>{"--to=valve220", "--keep-alignment", "--quiet"}}) {
    SCOPED_TRACE(options[0]);
    std::vector<std::string> args = options;
    args.push_back(input.string());
    args.push_back(output.string());
    run_result run = run_tool(args);
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ(completion(output), run.out);
    EXPECT_TRUE(fs::exists(output));
    fs::remove(output);
  }
}

const std::string worldspawn_head = "{\n\"classname\" \"worldspawn\"\n{\n";
// A sheared texture: its axes do not stand at right angles, which the standard layout cannot hold.
const std::string sheared_face =
    "( 96 0 0 ) ( 0 0 0 ) ( 0 96 0 ) t [ 1 0 0 5 ] [ 0.6 -0.8 0 -7 ] 0 1 1\n";
const std::string kept_face = "( 96 0 0 ) ( 0 0 0 ) ( 0 96 0 ) t [ 1 0 0 5 ] [ 0 -1 0 -7 ] 0 1 1\n";
// Three points on one line: no plane for the texture to lie on.
const std::string flat_face =
    "( 0 0 0 ) ( 64 64 0 ) ( 128 128 0 ) t [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1\n";

std::string repeated(const std::string& line, int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) {
    lines += line;
  }
  return lines;
}

// What the notes say when it applies. Each note case runs once more with --quiet, which prints
// nothing on stderr and changes nothing else.
struct note_case {
  const char* what;
  std::vector<std::string> options;
  std::string map;
  std::string notes;
};

void expect_notes(const note_case& c) {
  SCOPED_TRACE(c.what);
  TempDir dir;
  fs::path input = dir.path() / "in.map";
  fs::path output = dir.path() / "out.map";
  write_file(input, c.map);
  std::vector<std::string> args = c.options;
  args.push_back(input.string());
  args.push_back(output.string());
  run_result run = run_tool(args);
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(completion(output), run.out);
  EXPECT_EQ(c.notes, run.err);
  std::string converted = read_file(output);
  args.push_back("--quiet");
  run_result quiet = run_tool(args);
  EXPECT_EQ(0, quiet.status);
  EXPECT_EQ(completion(output), quiet.out);
  EXPECT_EQ("", quiet.err);
  EXPECT_EQ(converted, read_file(output));
}

std::string note_map(const char* name) {
  return read_file(fs::path(NOTE_MAP_DIR) / name);
}

const std::string no_faces = "map220: no brush faces found; the input may not be a map\n";
const std::string mixed_layouts =
    "map220: the map mixes both layouts (2 Valve 220 faces, 3 standard ones), and so does the "
    "output; --to valve220 or --to standard brings it to one layout\n";

// The notes that the pass's counts give today: an input without faces, --keep-alignment's
// faces, a map of both layouts; each only when it applies.
TEST(CommandLine, PrintsNotesAfterACompletedConversion) {
  const char png_head[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10(\0\0\0\x08\x06\0\0\0";
  const std::string png(png_head, sizeof png_head - 1);
  const std::string fitted =
      "map220:   1 slanted or stretched in a way the standard layout cannot hold, given the "
      "nearest texture it can\n";
  const std::string invalid =
      "map220:   1 whose texture cannot be laid on the face (the face has no area, or the texture "
      "lies edge-on to it), converted as without --keep-alignment\n";
  const note_case cases[] = {
      {"an empty file", {}, "", no_faces},
      {"a PNG", {}, png, no_faces},
      {"a text whose lines start as faces do",
       {"--keep-alignment"},
       "# Rooms\n\n(see the pictures below)\n( 1 2 3 )\n",
       no_faces},
      {"entities without brushes", {}, "{\n\"classname\" \"worldspawn\"\n}\n", no_faces},
      {"no faces, also with --to", {"--to", "standard"}, "", no_faces},
      {"lines that start as faces do, in the target's layout",
       {"--to", "standard"},
       "Hello\n(see below)\n[1] text\n",
       no_faces},
      {"a line that starts as a Valve 220 face does",
       {"--to", "valve220"},
       "(a [b] c)\n",
       no_faces},
      {"faces that all keep their texture",
       {"--keep-alignment"},
       worldspawn_head + kept_face + "}\n}\n",
       ""},
      {"one face that cannot keep its texture",
       {"--keep-alignment"},
       worldspawn_head + kept_face + sheared_face + "}\n}\n",
       "map220: 1 face could not keep its texture exactly (line 5 of the input map):\n" + fitted},
      {"both reasons",
       {"--keep-alignment"},
       worldspawn_head + sheared_face + kept_face + flat_face + "}\n}\n",
       "map220: 2 faces could not keep their texture exactly (lines 4, 6 of the input map):\n" +
           fitted + invalid},
      {"more faces than lines named",
       {"--keep-alignment"},
       worldspawn_head + repeated(sheared_face, 6) + kept_face + "}\n}\n",
       "map220: 6 faces could not keep their texture exactly (the first 5 at lines 4, 5, 6, 7, 8 "
       "of the input map):\n"
       "map220:   6 slanted or stretched in a way the standard layout cannot hold, given the "
       "nearest texture it can\n"},
      {"a map of both layouts", {"--keep-alignment"}, note_map("mixed_layouts.map"), mixed_layouts},
      {"a map of both layouts brought to one",
       {"--keep-alignment", "--to", "valve220"},
       note_map("mixed_layouts.map"),
       ""},
      {"a map of both layouts brought to the other",
       {"--keep-alignment", "--to=standard"},
       note_map("mixed_layouts.map"),
       ""},
  };
  for (const auto& c : cases) {
    expect_notes(c);
  }
}

// The plain conversion's note on the faces whose texture now shows differently: the count of
// those whose written axes differ from the axes a compiler takes from the original line, and the
// first five of their lines (in moved_textures.map, the slanted axes of line 10 and the swapped
// ones of line 12).
TEST(CommandLine, NotesTheFacesWhoseTextureMoved) {
  const std::string keeps = "; --keep-alignment keeps every texture where it was\n";
  const note_case cases[] = {
      {"two faces of six",
       {},
       note_map("moved_textures.map"),
       "map220: 2 of 6 faces converted now show their texture differently (lines 10, 12 of the "
       "input map)" +
           keeps},
      {"none with --keep-alignment", {"--keep-alignment"}, note_map("moved_textures.map"), ""},
      {"with the map of both layouts",
       {},
       note_map("mixed_layouts.map"),
       "map220: 3 of 5 faces converted now show their texture differently (lines 10, 11, 12 of the "
       "input map)" +
           keeps + mixed_layouts},
      {"only the faces converted count",
       {"--to", "valve220"},
       note_map("mixed_layouts.map"),
       "map220: 3 of 3 faces converted now show their texture differently (lines 10, 11, 12 of the "
       "input map)" +
           keeps},
      {"nothing when none moved", {"--to", "standard"}, note_map("mixed_layouts.map"), ""},
      {"one face",
       {},
       worldspawn_head + kept_face + sheared_face + "}\n}\n",
       "map220: 1 of 2 faces converted now shows its texture differently (line 5 of the input "
       "map)" +
           keeps},
      {"more faces than lines named",
       {},
       worldspawn_head + repeated(sheared_face, 7) + kept_face + "}\n}\n",
       "map220: 7 of 8 faces converted now show their texture differently (the first 5 at lines 4, "
       "5, 6, 7, 8 of the input map)" +
           keeps},
      {"the same in whole numbers",
       {"--whole-numbers", "--to", "standard"},
       worldspawn_head + kept_face + sheared_face + "}\n}\n",
       "map220: 1 of 2 faces converted now shows its texture differently (line 5 of the input "
       "map)" +
           keeps},
  };
  for (const auto& c : cases) {
    expect_notes(c);
  }
}

// With --whole-numbers, the faces that could not keep their texture within half a texel and the
// planes that moved: in the six faces the option is for, the rotation of 30.6 on a large floor
// and the top at z = 986.6667; with the sheared face, which keeps its own note too.
TEST(CommandLine, NotesWhatWholeNumbersMove) {
  const std::string six = read_file(fs::path(WHOLE_FIXTURE_DIR) / "six_faces.map");
  const std::string moved =
      "map220: with whole numbers, 1 plane had to move a little to stand on whole points (line 47 "
      "of the input map)\n";
  const note_case cases[] = {
      {"the six faces, keeping the alignment",
       {"--keep-alignment", "--whole-numbers"},
       six,
       "map220: with whole numbers, 1 face could not keep its texture within half a texel, at "
       "most 20.0 texels off (line 22 of the input map)\n" +
           moved},
      {"the six faces, plain",
       {"--whole-numbers"},
       six,
       "map220: with whole numbers, 1 face could not keep its texture within half a texel, at "
       "most 39.2 texels off (line 22 of the input map)\n" +
           moved},
      {"nothing to note",
       {"--keep-alignment", "--whole-numbers"},
       worldspawn_head + kept_face + "}\n}\n",
       ""},
  };
  for (const auto& c : cases) {
    expect_notes(c);
  }
}

TEST(CommandLine, ConvertsAnEmptyMap) {
  TempDir dir;
  write_file(dir.path() / "in.map", "");
  run_result run = run_tool({(dir.path() / "in.map").string(), (dir.path() / "out.map").string()});
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(completion(dir.path() / "out.map"), run.out);
  ASSERT_TRUE(fs::exists(dir.path() / "out.map"));
  EXPECT_EQ("", read_file(dir.path() / "out.map"));
}

// The second line of a same-file failure.
std::string same_file(const fs::path& input, const fs::path& output) {
  return "map220: '" + input.string() + "' and '" + output.string() + "' name one file\n";
}

// Every failure: its line on stderr and a line that names the path and the system's reason,
// status 1, no completion message, and no harm done to a file at the output path.
TEST(CommandLine, FailsWithoutTouchingTheOutput) {
  TempDir dir;
  fs::path input = dir.path() / "in.map";
  fs::path output = dir.path() / "out.map";
  write_file(input, "{\n}\n");
  write_file(output, "precious");
  fs::create_hard_link(input, dir.path() / "hard link.map");
  fs::create_symlink(input, dir.path() / "symlink.map");
  fs::create_directory(dir.path() / "folder");
  const std::string same = "Error: the input and the output are the same file!\n";
  fs::path missing_input = dir.path() / "missing.map";
  fs::path folder = dir.path() / "folder";
  fs::path spelling = dir.path() / "folder" / ".." / "in.map";
  fs::path missing_folder = dir.path() / "none" / "out.map";
  const struct {
    const char* what;
    fs::path input;
    fs::path output;
    std::string error;
  } cases[] = {
      {"missing input", missing_input, output,
       "Error opening files!\nmap220: cannot open '" + missing_input.string() +
           "' for reading: No such file or directory\n"},
      // A folder opens on POSIX systems and fails at its first read; Windows cannot open it.
      {"input is a folder", folder, output,
       under_runner() ? "Error opening files!\nmap220: cannot open '" + folder.string() +
                            "' for reading: Permission denied\n"
                      : "Error reading the input map!\nmap220: cannot read '" + folder.string() +
                            "': Is a directory\n"},
      {"same path", input, input, same + same_file(input, input)},
      {"another spelling", input, spelling, same + same_file(input, spelling)},
      {"a hard link", input, dir.path() / "hard link.map",
       same + same_file(input, dir.path() / "hard link.map")},
      {"a symbolic link", input, dir.path() / "symlink.map",
       same + same_file(input, dir.path() / "symlink.map")},
      {"output in a missing folder", input, missing_folder,
       "Error opening files!\nmap220: cannot open '" + missing_folder.string() +
           "' for writing: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    run_result run = run_tool({c.input.string(), c.output.string()});
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("", run.out);
    EXPECT_EQ(c.error, run.err);
    EXPECT_EQ("precious", read_file(output));
    EXPECT_EQ("{\n}\n", read_file(input));
  }
  EXPECT_FALSE(fs::exists(dir.path() / "none"));
  run_result missing =
      run_tool({(dir.path() / "missing.map").string(), (dir.path() / "new.map").string()});
  EXPECT_EQ(1, missing.status);
  EXPECT_FALSE(fs::exists(dir.path() / "new.map"));
}

const char completion_on_stderr[] = "Conversion complete! Output saved to standard output\n";

// "-" is standard input as the input and standard output as the output, read and written as
// bytes: line ends, NUL bytes and a DOS end-of-file byte (26) come through as in a file. With the
// map on stdout, the completion message and the notes go to stderr. "./-" names a file.
TEST(CommandLine, ReadsAndWritesTheStandardStreamsAsDash) {
  for (const char* name : {"crlf_map", "bare_cr", "nul_bytes", "standard_map", "valve_map"}) {
    SCOPED_TRACE(name);
    std::string map = read_file(fs::path(FIXTURE_DIR) / (std::string(name) + ".map"));
    run_setup pipes;
    pipes.piped_input = &map;
    pipes.piped_output = 1;
    run_result run = run_tool({"--quiet", "-", "-"}, pipes);
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ(read_file(fs::path(FIXTURE_DIR) / (std::string(name) + ".expected.map")), run.out);
    EXPECT_EQ(completion_on_stderr, run.err);
  }

  TempDir dir;
  // Larger than the tool's read buffer before its first face line, which decides the layout.
  std::string map = "// Format: Quake2 (Valve)\r\n{\r\n\"classname\" \"worldspawn\"\r\n";
  for (int i = 0; i < 5000; ++i) {
    map += "\"key" + std::to_string(i) + "\" \"a value \x1a with an end-of-file byte\"\r\n";
  }
  map += "{\r\n( 0 0 64 ) ( 64 0 64 ) ( 0 64 64 ) t [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1\r\n}\r\n}\r\n";
  fs::path input = dir.path() / "in.map";
  write_file(input, map);
  fs::path from_file = dir.path() / "from_file.map";
  ASSERT_EQ(0, run_tool({input.string(), from_file.string()}).status);
  std::string converted = read_file(from_file);
  EXPECT_EQ(0u, converted.find("// Format: Quake2\r\n"));

  run_setup piped_in;
  piped_in.piped_input = &map;
  fs::path from_pipe = dir.path() / "from_pipe.map";
  run_result run = run_tool({"-", from_pipe.string()}, piped_in);
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ(completion(from_pipe), run.out);
  EXPECT_EQ("", run.err);
  EXPECT_EQ(converted, read_file(from_pipe));

  run_setup piped_out;
  piped_out.piped_output = 1;
  run = run_tool({input.string(), "-"}, piped_out);
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ(converted, run.out);
  EXPECT_EQ(completion_on_stderr, run.err);
  // The notes follow the completion message there.
  std::string empty;
  run_setup both;
  both.piped_input = &empty;
  both.piped_output = 1;
  run = run_tool({"-", "-"}, both);
  EXPECT_EQ(0, run.status);
  EXPECT_EQ("", run.out);
  EXPECT_EQ(completion_on_stderr + no_faces, run.err);

  run_setup in_folder;
  in_folder.folder = dir.path();
  run = run_tool({"in.map", "./-"}, in_folder);
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ("Conversion complete! Output saved to ./-\n", run.out);
  EXPECT_EQ(converted, read_file(dir.path() / "-"));
  run = run_tool({"./-", "back.map"}, in_folder);
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ(completion("back.map"), run.out);
  ASSERT_EQ(0, run_tool({from_file.string(), (dir.path() / "back_from_file.map").string()}).status);
  EXPECT_EQ(read_file(dir.path() / "back_from_file.map"), read_file(dir.path() / "back.map"));
}

// The standard streams in the failures: named as such, and a stream that is the other path's file
// is refused as the same file, with that file untouched.
TEST(CommandLine, NamesTheStandardStreamsInFailures) {
  TempDir dir;
  fs::path input = dir.path() / "in.map";
  fs::path output = dir.path() / "out.map";
  const std::string map = "{\n\"classname\" \"worldspawn\"\n}\n";
  write_file(input, map);
  write_file(output, "precious");
  const std::string same = "Error: the input and the output are the same file!\n";

  // Wine gives the standard handles it makes from a Linux process's descriptors no identity that
  // matches the file's (GetFileInformationByHandle fails on them); Windows' own handles have one.
  if (!under_runner()) {
    run_setup from_output;
    from_output.input_file = output;
    run_result run = run_tool({"-", output.string()}, from_output);
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("", run.out);
    EXPECT_EQ(same + "map220: standard input and '" + output.string() + "' name one file\n",
              run.err);
    EXPECT_EQ("precious", read_file(output));

    run_setup onto_input;
    onto_input.output_file = input;  // opened for appending, as ">>" does
    run = run_tool({input.string(), "-"}, onto_input);
    EXPECT_EQ(1, run.status);
    EXPECT_EQ(same + "map220: '" + input.string() + "' and standard output name one file\n",
              run.err);
    EXPECT_EQ(map, read_file(input));
  }

  run_setup from_folder;
  from_folder.input_file = dir.path();
  run_result run = run_tool({"-", (dir.path() / "new.map").string()}, from_folder);
  EXPECT_EQ(1, run.status);
  EXPECT_EQ(std::string("Error reading the input map!\nmap220: cannot read standard input: ") +
                (under_runner() ? "Invalid argument\n" : "Is a directory\n"),
            run.err);
  EXPECT_FALSE(fs::exists(dir.path() / "new.map"));
  if (fs::exists("/dev/full")) {
    run_setup full;
    full.output_file = "/dev/full";
    run = run_tool({input.string(), "-"}, full);
    EXPECT_EQ(1, run.status);
    EXPECT_EQ(
        "Error writing the output map!\nmap220: cannot write standard output: No space left on "
        "device\n",
        run.err);
  }
}

TEST(CommandLine, ReportsAFullDisk) {
  if (!fs::exists("/dev/full")) {
    GTEST_SKIP() << "no /dev/full for this build";
  }
  TempDir dir;
  write_file(dir.path() / "in.map", "{\n\"classname\" \"worldspawn\"\n}\n");
  run_result run = run_tool({(dir.path() / "in.map").string(), "/dev/full"});
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("", run.out);
  EXPECT_EQ(
      "Error writing the output map!\nmap220: cannot write '/dev/full': No space left on device\n",
      run.err);
}

// The fixture maps through the binary: line ends, NUL bytes, long lines, indentation, markers,
// mixed layouts, as the pass tests check them in memory.
TEST(CommandLine, ConvertsEveryFixtureMap) {
  TempDir dir;
  int seen = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(FIXTURE_DIR)) {
    std::string name = entry.path().filename().string();
    if (name.size() < 4 || name.ends_with(".expected.map")) {
      continue;
    }
    SCOPED_TRACE(name);
    std::string stem = name.substr(0, name.size() - 4);
    fs::path output = dir.path() / name;
    run_result run = run_tool({entry.path().string(), output.string()});
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ(read_file(entry.path().parent_path() / (stem + ".expected.map")), read_file(output));
    ++seen;
  }
  EXPECT_GE(seen, 10);
}

// A map read through a pipe converts exactly like the same bytes in a file: the head the tool
// reads to decide the layout is not lost to the conversion.
TEST(CommandLine, ConvertsAPipeLikeAFile) {
  if (under_runner()) {
    GTEST_SKIP() << "a pipe by path (/dev/stdin) is a POSIX feature";
  }
  TempDir dir;
  std::string map = "// Format: Quake2 (Valve)\n{\n\"classname\" \"worldspawn\"\n";
  for (int i = 0; i < 10000; ++i) {
    map += "\"key" + std::to_string(i) + "\" \"a value long enough to fill the buffer\"\n";
  }
  map +=
      "\"mapversion\" \"220\"\n{\n( 0 0 64 ) ( 64 0 64 ) ( 0 64 64 ) t [ 1 0 0 0 ] [ 0 1 0 0 ] 0 1 "
      "1\n}\n}\n";
  for (const std::string& bytes : {map, read_file(fs::path(REAL_MAP_DIR) / "64u_rabbit.map")}) {
    fs::path input = dir.path() / "in.map";
    write_file(input, bytes);
    run_result from_file = run_tool({input.string(), (dir.path() / "from_file.map").string()});
    ASSERT_EQ(0, from_file.status) << from_file.err;
    std::string command = "cat \"$1\" | \"$2\" /dev/stdin \"$3\"";
    std::vector<std::string> shell = {"/bin/sh",
                                      "-c",
                                      command,
                                      "sh",
                                      input.string(),
                                      binary(),
                                      (dir.path() / "from_pipe.map").string()};
    std::vector<char*> argv;
    for (std::string& word : shell) {
      argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(0, posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv.data(), environ));
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string from_pipe = read_file(dir.path() / "from_pipe.map");
    EXPECT_EQ(read_file(dir.path() / "from_file.map"), from_pipe);
    if (bytes == map) {
      EXPECT_EQ(0u, from_pipe.find("// Format: Quake2\n"));  // the far face line decided
      EXPECT_EQ(std::string::npos, from_pipe.find("\"mapversion\""));
    }
  }
}

// Paths as a user types them: blanks and letters of any script.
TEST(CommandLine, OpensPathsWithBlanksAndAnyLetters) {
  TempDir dir;
  fs::path folder = dir.path() / "my maps";
  fs::create_directory(folder);
  fs::path input = folder / "caf\xc3\xa9 \xce\xb1\xce\xb2 \xe5\x9c\xb0\xe5\x9b\xbe.map";
  fs::path output = folder / "\xd0\xba\xd0\xb0\xd1\x80\xd1\x82\xd0\xb0 out.map";
  write_file(input, "{\n\"classname\" \"worldspawn\"\n}\n");
  run_result run = run_tool({input.string(), output.string()});
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ(completion(output), run.out);
  EXPECT_EQ("{\n\"classname\" \"worldspawn\"\n\"mapversion\" \"220\"\n}\n", read_file(output));
}

// A map converted, and its conversion converted again, in folder: the two runs and the three
// maps.
struct two_conversions {
  run_result first;
  run_result second;
  std::string original;
  std::string converted;
  std::string back;
};
two_conversions convert_twice(const fs::path& input, const fs::path& folder) {
  fs::path once = folder / "once.map";
  fs::path twice = folder / "twice.map";
  two_conversions runs;
  runs.first = run_tool({input.string(), once.string()});
  runs.second = run_tool({once.string(), twice.string()});
  runs.original = read_file(input);
  runs.converted = fs::exists(once) ? read_file(once) : "";
  runs.back = fs::exists(twice) ? read_file(twice) : "";
  return runs;
}

// Real maps, both layouts, converted and converted back: what must hold line by line.
class RealMapTest : public testing::TestWithParam<std::string> {};

TEST_P(RealMapTest, ConvertsBothWaysKeepingEveryOtherLine) {
  fs::path input = GetParam();
  if (!fs::exists(input)) {
    GTEST_SKIP() << input << " is not on this machine";
  }
  TempDir dir;
  two_conversions runs = convert_twice(input, dir.path());
  ASSERT_EQ(0, runs.first.status) << runs.first.err;
  ASSERT_EQ(0, runs.second.status) << runs.second.err;
  const std::string& original = runs.original;
  const std::string& converted = runs.converted;
  const std::string& back = runs.back;
  map_check first_check = check_conversion(original, converted);
  EXPECT_EQ("", first_check.problem);
  EXPECT_GT(first_check.converted_faces, 0u);
  map_check second_check = check_conversion(converted, back);
  EXPECT_EQ("", second_check.problem);
  EXPECT_EQ(first_check.converted_faces, second_check.converted_faces);
  // With a first face line in neither layout (a patch of a Quake 3 map), both conversions count
  // the map as standard, and the markers do not come back: only the two steps are checked.
  if (first_check.first_face_in_a_layout) {
    EXPECT_EQ("", check_round_trip(original, back));
  }
}

std::vector<std::string> real_maps() {
  std::vector<std::string> maps;
  for (const char* name :
       {"64u_rabbit.map", "q2_lightmap_custom_scale.map", "q2_tjunc_matrix.map", "dm1.map",
        "mixedFormats.map", "insane.map", "islesofdread1.map", "komap1.map"}) {
    maps.push_back(std::string(REAL_MAP_DIR) + "/" + name);
  }
  // The Kingpin SDK's own maps may not be copied; they are read where the machine has them.
  for (const char* name : {"sr1.map", "rival_teams.map", "bar_sy.map", "rtpv20.map"}) {
    maps.push_back(std::string(SHARED_MAP_DIR) + "/kingpin-sdk/" + name);
  }
  for (const char* name : {"room_standard.map", "room_valve.map"}) {
    maps.push_back(std::string(EXAMPLE_DIR) + "/" + name);
  }
  return maps;
}

INSTANTIATE_TEST_SUITE_P(Maps, RealMapTest, testing::ValuesIn(real_maps()),
                         [](const testing::TestParamInfo<std::string>& map) {
                           std::string name = fs::path(map.param).stem().string();
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) {
                               c = '_';
                             }
                           }
                           return name;
                         });

// The real maps of each game with an editor's header, converted and converted back: the format
// line becomes the name of the map's own game each way, the rest as for every real map, and,
// where the machine has TrenchBroom's map reader (tbread, beside the maps), the editor opens both
// conversions under that name; Hexen 2's map, whose format is kept, is noted and opens again
// once back in its own layout.
struct game_map {
  const char* path;  // under SHARED_MAP_DIR
  const char* once;  // the format line's name after one conversion, and after two
  const char* back;
};

class GameMapTest : public testing::TestWithParam<game_map> {};

// "ok Valve entities=..." as tbread prints it for the map, or "" where tbread cannot run here.
std::string tbread_says(const fs::path& map) {
  fs::path tbread = fs::path(SHARED_MAP_DIR) / ".." / "tools" / "tbread" / "tbread";
  if (!fs::exists(tbread)) {
    return "";
  }
  std::string command = "'" + tbread.string() + "' '" + map.string() + "' 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return "";
  }
  std::string said;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    said += buffer;
  }
  int status = pclose(pipe);
  int exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return exit_code == 0 || exit_code == 1 ? said : "";  // else its libraries are missing
}

std::string second_line(const std::string& text) {
  std::size_t start = text.find('\n') + 1;
  std::size_t end = text.find_first_of("\r\n", start);
  return text.substr(start, end - start);
}

TEST_P(GameMapTest, WritesTheFormatOfItsGameBothWays) {
  const game_map& game = GetParam();
  fs::path input = fs::path(SHARED_MAP_DIR) / game.path;
  if (!fs::exists(input)) {
    GTEST_SKIP() << input << " is not on this machine";
  }
  TempDir dir;
  two_conversions runs = convert_twice(input, dir.path());
  ASSERT_EQ(0, runs.first.status) << runs.first.err;
  ASSERT_EQ(0, runs.second.status) << runs.second.err;
  const std::string& original = runs.original;
  const std::string& converted = runs.converted;
  const std::string& back = runs.back;
  EXPECT_EQ(std::string("// Format: ") + game.once, second_line(converted));
  EXPECT_EQ(std::string("// Format: ") + game.back, second_line(back));
  EXPECT_EQ(original.substr(0, original.find('\n')), converted.substr(0, converted.find('\n')));
  EXPECT_EQ("", check_conversion(original, converted).problem);
  EXPECT_EQ("", check_conversion(converted, back).problem);
  EXPECT_EQ("", check_round_trip(original, back));
  int kept = std::string(game.once) == game.back;
  const std::string note = std::string("map220: the map's format, ") + game.once +
                           ", has no Valve 220 form and is kept; editors will not read the "
                           "converted faces under it\n";
  EXPECT_EQ(kept, runs.first.err.find(note) != std::string::npos) << runs.first.err;
  EXPECT_EQ(std::string::npos, runs.second.err.find("has no Valve 220 form")) << runs.second.err;
  std::string opened_once = tbread_says(dir.path() / "once.map");
  std::string opened_back = tbread_says(dir.path() / "twice.map");
  if (opened_once.empty() || opened_back.empty()) {
    return;  // no TrenchBroom reader here: the header is all that is checked
  }
  EXPECT_EQ(0u, opened_back.find(std::string("ok ") + game.back + " entities=")) << opened_back;
  if (kept) {
    EXPECT_EQ(0u, opened_once.find("error: ")) << opened_once;  // Valve 220 faces under Hexen2
  } else {
    EXPECT_EQ(0u, opened_once.find(std::string("ok ") + game.once + " entities=")) << opened_once;
  }
}

const game_map game_maps[] = {
    {"ericw-tools/LibreQuake/e3m4.map", "Standard", "Valve"},         // Quake, Valve
    {"ericw-tools/qbspfeatures.map", "Standard", "Valve"},            // Quake, Valve
    {"ericw-tools/light_general.map", "Valve", "Standard"},           // Quake, Standard
    {"trenchbroom/rtz_q1.map", "Valve", "Standard"},                  // Quake, Standard
    {"ericw-tools/hl_currents.map", "Standard", "Valve"},             // Half-Life, Valve
    {"ericw-tools/hl_light_black.map", "Valve", "Standard"},          // Half-Life, Standard
    {"ericw-tools/h2rotate.map", "Hexen2", "Hexen2"},                 // Hexen 2
    {"ericw-tools/q2_tjunc_matrix.map", "Quake2 (Valve)", "Quake2"},  // Quake 2
    {"ericw-tools/q2_areaportal.map", "Quake2", "Quake2 (Valve)"},    // Quake 2, Valve
    {"ericw-tools/q2_hdrtest.map", "Standard", "Valve"},              // Quake 2, "Valve"
    {"supermatt-q2maps/smctf1.map", "Quake2", "Quake2 (Valve)"},      // Quake 2 RE
    {"trenchbroom/initial_neverball_map.map", "Quake3 (Valve)", "Quake3 (legacy)"},  // Quake3
};

INSTANTIATE_TEST_SUITE_P(Maps, GameMapTest, testing::ValuesIn(game_maps),
                         [](const testing::TestParamInfo<game_map>& map) {
                           std::string name = fs::path(map.param.path).stem().string();
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) {
                               c = '_';
                             }
                           }
                           return name;
                         });

}  // namespace
