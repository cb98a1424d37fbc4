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

// An array, not a pointer, so that sizeof gives the text's length to the test that cuts it off.
const char banner[] = "VOLKE convert Kingpin map to Kingpin valve map file.\nOr backwards\n";
// The tail of the usage text, compared byte for byte in three tests: an option added to the tool,
// or one respaced, has to be changed here as well.
const char option_lines[] =
    "  --keep-alignment  keep every texture where it was (exact axes, fitted standard fields)\n"
    "  --help            show this text and exit\n"
    "  --version         show the version and exit\n";

// Usage for missing paths goes to stdout with status 1 and leaves stderr empty; for an unknown
// option it goes to stderr instead, behind the error line.
TEST(CommandLine, PrintsUsageWithoutTwoPaths) {
  TempDir dir;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{(dir.path() / "in.map").string()}}) {
    run_result run = run_tool(args);
    EXPECT_EQ(1, run.status);
    // Fatal, because the substr below would throw if the output were shorter than the banner.
    ASSERT_EQ(0u, run.out.find(banner)) << run.out;
    // sizeof counts the closing NUL, so one less cuts right behind the banner's last newline.
    std::string usage = run.out.substr(sizeof banner - 1);
    EXPECT_EQ(0u, usage.find("Usage: ")) << usage;
    // Only the start and the end of the usage are fixed; what the tool prints as its own name
    // between them is left open.
    EXPECT_TRUE(usage.ends_with(std::string(" <input.map> <output.map>\n") + option_lines))
        << usage;
    EXPECT_EQ("", run.err);
  }
  // The one path given was never created, so an empty folder shows that the tool made neither that
  // file nor an output.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(CommandLine, ConvertsAndIgnoresFurtherArguments) {
  TempDir dir;
  fs::path input = dir.path() / "in.map";
  fs::path output = dir.path() / "out.map";
  // With no face line in it the map counts as standard, so it is converted towards Valve 220: the
  // expected output gains the mapversion key just before the closing brace of worldspawn.
  write_file(input, "{\n\"classname\" \"worldspawn\"\n}\n");
  run_result run = run_tool({input.string(), output.string(), "extra", "more"});
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(completion(output), run.out);
  EXPECT_EQ("", run.err);
  EXPECT_EQ("{\n\"classname\" \"worldspawn\"\n\"mapversion\" \"220\"\n}\n", read_file(output));
  // A relative path, so it is looked up in the working directory of the test, not in the temporary
  // folder.
  EXPECT_FALSE(fs::exists("extra"));
}

// --help and --version answer on stdout with status 0, wherever they stand; an unknown option is
// an error that touches no file; "--" ends the options.
TEST(CommandLine, ReadsOptionsAnywhereBeforeOrAfterThePaths) {
  TempDir dir;
  fs::path input = dir.path() / "in.map";
  write_file(input, "{\n\"classname\" \"worldspawn\"\n}\n");
  // The second list has two usable paths before --help, which must still win over the conversion.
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

  // The "--" entry is no unknown option itself; it selects the argument list built below.
  for (const char* unknown : {"--keep_alignment", "--", "--x"}) {
    std::vector<std::string> args{input.string(), (dir.path() / "out.map").string()};
    if (std::string(unknown) == "--") {
      // --bogus stands before the "--" and is therefore still read as an option: the two valid
      // paths behind the mark must not rescue the run.
      args = {"--bogus", "--", input.string(), (dir.path() / "out.map").string()};
    } else {
      args.push_back(unknown);
    }
    run_result run = run_tool(args);
    EXPECT_EQ(1, run.status) << unknown;
    EXPECT_EQ("", run.out);
    // The check stops at the opening quote because the name that follows is not always the loop's
    // value: in the "--" case it is --bogus.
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
  // Same input and same option, so equal bytes show that the option's place changes nothing.
  EXPECT_EQ(read_file(dashed), read_file(dir.path() / "after.map"));
}

// With the option, the faces that could not keep their texture exactly are reported on stderr,
// one line, after a conversion that still completes.
TEST(CommandLine, ReportsFacesThatCouldNotKeepTheirAlignment) {
  TempDir dir;
  fs::path input = dir.path() / "in.map";
  fs::path output = dir.path() / "out.map";
  write_file(input,
             "{\n\"classname\" \"worldspawn\"\n{\n"
             "( 96 0 0 ) ( 0 0 0 ) ( 0 96 0 ) t [ 1 0 0 5 ] [ 0.6 -0.8 0 -7 ] 0 1 1\n"
             "( 96 0 0 ) ( 0 0 0 ) ( 0 96 0 ) t [ 1 0 0 5 ] [ 0 -1 0 -7 ] 0 1 1\n"
             "( 0 0 0 ) ( 64 64 0 ) ( 128 128 0 ) t [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1\n}\n}\n");
  run_result run = run_tool({"--keep-alignment", input.string(), output.string()});
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(completion(output), run.out);
  EXPECT_EQ(
      "map220: 2 faces could not keep their alignment exactly: 1 sheared (fitted), 1 without a "
      "valid projection (converted as without --keep-alignment); lines 4, 6\n",
      run.err);
  // The same map without the option: the report belongs to --keep-alignment, so the same faces now
  // pass in silence.
  run = run_tool({input.string(), output.string()});
  EXPECT_EQ("", run.err);
}

// No input bytes is a success, not an error. There is no worldspawn to take a mapversion key, so
// the output has to be empty too.
TEST(CommandLine, ConvertsAnEmptyMap) {
  TempDir dir;
  write_file(dir.path() / "in.map", "");
  run_result run = run_tool({(dir.path() / "in.map").string(), (dir.path() / "out.map").string()});
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(completion(dir.path() / "out.map"), run.out);
  // Checked first, so that the empty text below means an empty file and not an absent one.
  ASSERT_TRUE(fs::exists(dir.path() / "out.map"));
  EXPECT_EQ("", read_file(dir.path() / "out.map"));
}

// The second line of a same-file failure.
std::string same_file(const fs::path& input, const fs::path& output) {
  // Both paths appear as they were passed, not resolved: the "another spelling" case expects its
  // ".." back in the message.
  return "map220: '" + input.string() + "' and '" + output.string() + "' name one file\n";
}

// Every failure: its line on stderr and a line that names the path and the system's reason,
// status 1, no completion message, and no harm done to a file at the output path.
TEST(CommandLine, FailsWithoutTouchingTheOutput) {
  TempDir dir;
  fs::path input = dir.path() / "in.map";
  fs::path output = dir.path() / "out.map";
  write_file(input, "{\n}\n");
  // A mark that the loop looks for after each case; a tool that opened the output for writing too
  // early would have emptied it.
  write_file(output, "precious");
  // The links lead to the input under other names, so comparing path texts cannot find them.
  // Opening one for writing would empty the map before it is read.
  fs::create_hard_link(input, dir.path() / "hard link.map");
  fs::create_symlink(input, dir.path() / "symlink.map");
  fs::create_directory(dir.path() / "folder");
  const std::string same = "Error: the input and the output are the same file!\n";
  fs::path missing_input = dir.path() / "missing.map";
  fs::path folder = dir.path() / "folder";
  // The folder must exist for this to resolve to in.map on POSIX; joining paths with / keeps the
  // ".." as it is.
  fs::path spelling = dir.path() / "folder" / ".." / "in.map";
  fs::path missing_folder = dir.path() / "none" / "out.map";
  // The error is the whole of stderr: a general line first, then one starting with "map220: " that
  // gives the paths or the reason.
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
    // In the same-file cases the output is the input itself, so damage would show here and not in
    // out.map.
    EXPECT_EQ("{\n}\n", read_file(input));
  }
  EXPECT_FALSE(fs::exists(dir.path() / "none"));
  // In the cases above the output of a missing input already existed; here it does not, and a
  // failed run must not leave a new file behind.
  run_result missing =
      run_tool({(dir.path() / "missing.map").string(), (dir.path() / "new.map").string()});
  EXPECT_EQ(1, missing.status);
  EXPECT_FALSE(fs::exists(dir.path() / "new.map"));
}

// Linux lets /dev/full be opened but fails each write to it with ENOSPC. Since the map is tiny,
// buffered output may meet that error only when it is flushed or closed, and even then the run
// must fail without a completion message.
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
  // Counts the maps converted, so that an empty or wrong fixture folder cannot pass as success.
  int seen = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(FIXTURE_DIR)) {
    std::string name = entry.path().filename().string();
    // The length test keeps size() - 4 below from wrapping around. The .expected.map files are the
    // results to compare with, not inputs: the result for a.map is a.expected.map.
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
  // Each line takes 48 to 51 bytes, so the first face line comes more than 500,000 bytes into the
  // map, well past the 64 KiB a Linux pipe holds by default.
  for (int i = 0; i < 10000; ++i) {
    map += "\"key" + std::to_string(i) + "\" \"a value long enough to fill the buffer\"\n";
  }
  map +=
      "\"mapversion\" \"220\"\n{\n( 0 0 64 ) ( 64 0 64 ) ( 0 64 64 ) t [ 1 0 0 0 ] [ 0 1 0 0 ] 0 1 "
      "1\n}\n}\n";
  // The made map puts the deciding face line far from the head; the second is a real one.
  for (const std::string& bytes : {map, read_file(fs::path(REAL_MAP_DIR) / "64u_rabbit.map")}) {
    fs::path input = dir.path() / "in.map";
    write_file(input, bytes);
    run_result from_file = run_tool({input.string(), (dir.path() / "from_file.map").string()});
    ASSERT_EQ(0, from_file.status) << from_file.err;
    // The paths arrive as quoted parameters, so blanks or quotes in them are not parsed by the
    // shell. The "sh" after the command fills $0 and makes the input $1.
    std::string command = "cat \"$1\" | \"$2\" /dev/stdin \"$3\"";
    std::vector<std::string> shell = {"/bin/sh",
                                      "-c",
                                      command,
                                      "sh",
                                      input.string(),
                                      binary(),
                                      (dir.path() / "from_pipe.map").string()};
    // posix_spawn wants a null-terminated array of char pointers. They point into the strings of
    // shell, which must stay unchanged until the call is made.
    std::vector<char*> argv;
    for (std::string& word : shell) {
      argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns the error number itself rather than setting errno, hence the comparison
    // with 0.
    ASSERT_EQ(0, posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv.data(), environ));
    int status = 0;
    waitpid(pid, &status, 0);
    // A pipeline's status is that of its last command, here the tool; a failing cat would show
    // only in the comparison of the two outputs.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string from_pipe = read_file(dir.path() / "from_pipe.map");
    EXPECT_EQ(read_file(dir.path() / "from_file.map"), from_pipe);
    // Only the made map is known to begin with the format comment and to carry a mapversion key;
    // both must change, as its face is in the Valve layout and the output is standard.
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
  // Names are written as escaped bytes, so they do not depend on the encoding of the source. A hex
  // escape swallows every hex digit after it, so a following letter from a to f would need a split
  // literal.
  fs::path input = folder / "caf\xc3\xa9 \xce\xb1\xce\xb2 \xe5\x9c\xb0\xe5\x9b\xbe.map";
  fs::path output = folder / "\xd0\xba\xd0\xb0\xd1\x80\xd1\x82\xd0\xb0 out.map";
  write_file(input, "{\n\"classname\" \"worldspawn\"\n}\n");
  run_result run = run_tool({input.string(), output.string()});
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ(completion(output), run.out);
  EXPECT_EQ("{\n\"classname\" \"worldspawn\"\n\"mapversion\" \"220\"\n}\n", read_file(output));
}

// Real maps, both layouts, converted and converted back: what must hold line by line.
class RealMapTest : public testing::TestWithParam<std::string> {};

TEST_P(RealMapTest, ConvertsBothWaysKeepingEveryOtherLine) {
  fs::path input = GetParam();
  if (!fs::exists(input)) {
    GTEST_SKIP() << input << " is not on this machine";
  }
  TempDir dir;
  fs::path once = dir.path() / "once.map";
  fs::path twice = dir.path() / "twice.map";
  // The tool takes no direction: it goes by the map's layout, so the second run on the first one's
  // output should turn it back.
  run_result first = run_tool({input.string(), once.string()});
  ASSERT_EQ(0, first.status) << first.err;
  run_result second = run_tool({once.string(), twice.string()});
  ASSERT_EQ(0, second.status) << second.err;
  std::string original = read_file(input);
  std::string converted = read_file(once);
  std::string back = read_file(twice);
  map_check first_check = check_conversion(original, converted);
  EXPECT_EQ("", first_check.problem);
  // Without this a map in which no face was converted would pass the line checks unnoticed.
  EXPECT_GT(first_check.converted_faces, 0u);
  map_check second_check = check_conversion(converted, back);
  EXPECT_EQ("", second_check.problem);
  // A face converted on the way out must be converted on the way back too.
  EXPECT_EQ(first_check.converted_faces, second_check.converted_faces);
  // With a first face line in neither layout (a patch of a Quake 3 map), both conversions count
  // the map as standard, and the markers do not come back: only the two steps are checked.
  if (first_check.first_face_in_a_layout) {
    EXPECT_EQ("", check_round_trip(original, back));
  }
}

// Only builds the paths and opens no file: a map that is absent still gets its test, which then
// skips itself.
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

// Test names may hold only ASCII letters, digits and underscores, and must be unique: two maps
// with one stem in different folders would clash.
INSTANTIATE_TEST_SUITE_P(Maps, RealMapTest, testing::ValuesIn(real_maps()),
                         [](const testing::TestParamInfo<std::string>& map) {
                           std::string name = fs::path(map.param).stem().string();
                           for (char& c : name) {
                             // isalnum is undefined for negative values, which a plain char can
                             // hold, hence the cast.
                             if (!std::isalnum(static_cast<unsigned char>(c))) {
                               c = '_';
                             }
                           }
                           return name;
                         });

}  // namespace
