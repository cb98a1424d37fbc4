// The folder form, "map220 [options] --out-dir DIR MAP...", and the report of --report, on the
// real binary (tool_runs.h): each map as one conversion of it makes it, the failures of some
// maps beside the others, and every face line that a note counts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "test_files.h"
#include "tool_runs.h"

namespace {

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The lines of a text, without their line feeds.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// The notes of one conversion as the folder form prints them: the map's path after "map220: ".
std::string with_map_name(const std::string& notes, const std::string& map) {
  std::string named;
  for (const std::string& line : lines_of(notes)) {
    named += "map220: " + map + ": " + line.substr(line.find(": ") + 2) + "\n";
  }
  return named;
}

std::string summary(int converted, int failed, const fs::path& folder) {
  return "Conversion complete! " + std::to_string(converted) + (converted == 1 ? " map" : " maps") +
         " converted, " + std::to_string(failed) + " failed; output saved to " + folder.string() +
         "\n";
}

fs::path real_map(const char* name) {
  return fs::path(REAL_MAP_DIR) / name;
}

// Maps of both layouts and of both, each with notes of its own in some option set.
const char* const batch_maps[] = {"islesofdread1.map", "mixedFormats.map",
                                  "q2_lightmap_custom_scale.map", "64u_rabbit.map"};

const std::vector<std::vector<std::string>> option_sets = {
    {},
    {"--keep-alignment"},
    {"--to", "valve220"},
    {"--to=standard"},
    {"--whole-numbers", "--to", "standard"},
    {"--keep-alignment", "--whole-numbers"},
    {"--quiet", "--keep-alignment"},
};

// With each option set, every map in the folder holds what one conversion of it writes, and the
// notes are the single runs' notes in the maps' order, each with its map's path.
TEST(FolderForm, WritesWhatSingleRunsWrite) {
  TempDir dir;
  std::vector<std::string> maps;
  for (const char* name : batch_maps) {
    maps.push_back(real_map(name).string());
  }
  for (std::size_t set = 0; set < option_sets.size(); ++set) {
    const std::vector<std::string>& options = option_sets[set];
    SCOPED_TRACE("option set " + std::to_string(set));
    fs::path single = dir.path() / ("single" + std::to_string(set));
    fs::create_directory(single);
    std::string notes;
    for (const std::string& map : maps) {
      fs::path output = single / fs::path(map).filename();
      run_result run = run_tool(with(options, {map, output.string()}));
      ASSERT_EQ(0, run.status) << run.err;
      notes += with_map_name(run.err, map);
    }
    fs::path folder = dir.path() / ("out" + std::to_string(set));
    // --out-dir and --out-dir=, before the maps or after them.
    std::vector<std::string> args =
        set % 2 == 0 ? with(with(options, {"--out-dir", folder.string()}), maps)
                     : with(with(options, maps), {"--out-dir=" + folder.string()});
    run_result batch = run_tool(args);
    EXPECT_EQ(0, batch.status) << batch.err;
    EXPECT_EQ(summary(4, 0, folder), batch.out);
    EXPECT_EQ(notes, batch.err);
    for (const std::string& map : maps) {
      fs::path name = fs::path(map).filename();
      EXPECT_EQ(read_file(single / name), read_file(folder / name)) << name;
    }
    EXPECT_EQ(4, std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
  }
}

const std::string worldspawn = "{\n\"classname\" \"worldspawn\"\n}\n";
const std::string brush_map =
    "{\n\"classname\" \"worldspawn\"\n{\n( 0 0 0 ) ( 0 0 64 ) ( 0 64 0 ) wall 0 0 0 1 1\n}\n}\n";

// One map, several, a missing one among them, two of one name, the maps' own folder, a folder
// to make, "-", and what --out-dir needs: the status, the texts, the files written.
TEST(FolderForm, ConvertsEachMapOrSaysWhyNot) {
  TempDir dir;
  fs::path maps = dir.path() / "maps";
  fs::create_directories(maps / "other");
  const std::string a = (maps / "a.map").string();
  const std::string b = (maps / "b.map").string();
  const std::string other_a = (maps / "other" / "a.map").string();
  const std::string missing = (maps / "missing.map").string();
  write_file(a, brush_map);
  write_file(b, worldspawn);
  write_file(other_a, brush_map);
  const std::string converted_a = read_file(a);
  fs::path out = dir.path() / "out";
  const std::string no_faces = ": no brush faces found; the input may not be a map\n";
  const std::string a_moved = "map220: " + a +
                              ": 1 of 1 face converted now shows its texture differently (line 4 "
                              "of the input map); --keep-alignment keeps every texture where it "
                              "was\n";
  const struct {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
    std::vector<std::string> written;  // the files in the folder afterwards
  } cases[] = {
      {"one map", {"--out-dir", out.string(), a}, 0, summary(1, 0, out), a_moved, {"a.map"}},
      {"several",
       {"--quiet", "--out-dir", out.string(), a, b},
       0,
       summary(2, 0, out),
       "",
       {"a.map", "b.map"}},
      {"a missing one among them",
       {a, missing, b, "--out-dir", out.string()},
       1,
       summary(2, 1, out),
       a_moved + "Error opening files!\nmap220: cannot open '" + missing +
           "' for reading: No such file or directory\nmap220: " + b + no_faces,
       {"a.map", "b.map"}},
      {"two of one name",
       {"--out-dir", out.string(), a, b, other_a},
       1,
       "",
       "map220: '" + a + "' and '" + other_a + "' have one name, and would be written to one " +
           "file in '" + out.string() + "': nothing converted\n",
       {}},
      {"the maps' own folder",
       {"--out-dir", maps.string(), a, b},
       1,
       summary(0, 2, maps),
       "Error: the input and the output are the same file!\nmap220: '" + a + "' and '" + a +
           "' name one file\nError: the input and the output are the same file!\nmap220: '" + b +
           "' and '" + b + "' name one file\n",
       {}},
      {"a folder to make, two deep",
       {"--out-dir=" + (out / "new" / "deeper").string(), b},
       0,
       summary(1, 0, out / "new" / "deeper"),
       "map220: " + b + no_faces,
       {"new"}},
      {"standard input",
       {"--out-dir", out.string(), a, "-"},
       1,
       "",
       "map220: standard input ('-') has no name to write into a folder: give it as one input map "
       "and one output map\n",
       {}},
      {"no folder",
       {a, "--out-dir="},
       1,
       "",
       "map220: --out-dir needs a folder for the maps\n",
       {}},
      {"no folder at the end",
       {a, "--out-dir"},
       1,
       "",
       "map220: --out-dir needs a folder for the maps\n",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(out);
    run_result run = run_tool(c.args);
    EXPECT_EQ(c.status, run.status);
    EXPECT_EQ(c.out, run.out);
    EXPECT_EQ(c.err, run.err);
    std::vector<std::string> written;
    if (fs::exists(out)) {
      for (const auto& entry : fs::directory_iterator(out)) {
        written.push_back(entry.path().filename().string());
      }
    }
    std::sort(written.begin(), written.end());
    EXPECT_EQ(c.written, written);
    if (std::find(written.begin(), written.end(), "a.map") != written.end()) {
      EXPECT_EQ(0, run_tool({a, (dir.path() / "single.map").string()}).status);
      EXPECT_EQ(read_file(dir.path() / "single.map"), read_file(out / "a.map"));
    }
    EXPECT_EQ(converted_a, read_file(a));
    EXPECT_EQ(worldspawn, read_file(b));
    EXPECT_EQ(4, std::distance(fs::recursive_directory_iterator(maps),
                               fs::recursive_directory_iterator()));
  }
  // Without --out-dir, three paths stay refused, and the refusal names it.
  run_result three = run_tool({a, b, other_a});
  EXPECT_EQ(1, three.status);
  EXPECT_NE(std::string::npos, three.err.find("--out-dir DIR")) << three.err;
  EXPECT_EQ(worldspawn, read_file(b));
}

// The tool run with its stderr on a terminal (a pseudo-terminal), stdout on /dev/null: what the
// terminal showed.
std::string run_on_terminal(const std::vector<std::string>& args) {
  int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) {
    ADD_FAILURE() << "no pseudo-terminal";
    return "";
  }
  std::vector<std::string> words = tool_command(args);
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, ptsname(terminal), O_RDWR | O_NOCTTY, 0);
  posix_spawn_file_actions_addclose(&actions, terminal);
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  std::string shown;
  char buffer[4096];
  for (ssize_t got; spawned == 0 && (got = read(terminal, buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      break;  // EIO once the tool has closed the terminal's other end
    }
    shown.append(buffer, static_cast<std::size_t>(got));
  }
  if (spawned == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
  }
  close(terminal);
  return shown;
}

// On a terminal, a batch shows how many maps are done on one line, written over, and wiped
// before the notes and at the end; elsewhere it shows nothing of it (the cases above read stderr
// from a file, where only the notes and failures come).
TEST(FolderForm, ShowsProgressOnATerminal) {
  if (under_runner()) {
    GTEST_SKIP() << "a pseudo-terminal is no Windows console";
  }
  TempDir dir;
  std::vector<std::string> args{"--out-dir", (dir.path() / "out").string()};
  for (const char* name : {"a.map", "b.map", "c.map"}) {
    write_file(dir.path() / name, worldspawn);
    args.push_back((dir.path() / name).string());
  }
  std::string shown = run_on_terminal(args);
  const std::string wipe = "\r                                        \r";
  EXPECT_NE(std::string::npos, shown.find("\rmap220: 1 of 3 maps done" + wipe + "map220: "))
      << shown;
  EXPECT_NE(std::string::npos, shown.find("\rmap220: 2 of 3 maps done" + wipe)) << shown;
  EXPECT_EQ(std::string::npos, shown.find("3 of 3")) << shown;
  EXPECT_TRUE(shown.ends_with("no brush faces found; the input may not be a map\r\n")) << shown;
  args.push_back("--quiet");
  EXPECT_TRUE(run_on_terminal(args).ends_with("\rmap220: 2 of 3 maps done" + wipe));
}

// A folder that cannot be made, and a report that cannot be opened, stop the batch before any
// map is converted.
TEST(FolderForm, StopsWhenTheFolderOrTheReportCannotBeHad) {
  TempDir dir;
  fs::path map = dir.path() / "a.map";
  write_file(map, brush_map);
  fs::path file = dir.path() / "file";
  write_file(file, "not a folder\n");
  run_result run = run_tool({"--out-dir", (file / "out").string(), map.string()});
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("", run.out);
  EXPECT_EQ(0u, run.err.find("map220: cannot make the folder '" + (file / "out").string() + "': "))
      << run.err;
  fs::path out = dir.path() / "out";
  fs::path report = dir.path() / "no such folder" / "report.txt";
  run = run_tool({"--report", report.string(), "--out-dir", out.string(), map.string()});
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("", run.out);
  EXPECT_EQ(0u,
            run.err.find("map220: cannot open the report '" + report.string() + "' for writing: "))
      << run.err;
  EXPECT_FALSE(fs::exists(out / "a.map"));
}

// The numbers of a note line: those after its "lines" or "line", up to " of the input map".
std::vector<unsigned long long> named_lines(const std::string& note) {
  std::vector<unsigned long long> lines;
  std::size_t end = note.find(" of the input map)");
  std::size_t start = note.rfind("line", end);
  if (end == std::string::npos || start == std::string::npos) {
    return lines;
  }
  std::istringstream numbers(note.substr(start, end - start));
  std::string word;
  while (numbers >> word) {
    if (std::isdigit(static_cast<unsigned char>(word[0]))) {
      lines.push_back(std::stoull(word));
    }
  }
  return lines;
}

// The first number of a note line: how many faces it counts.
unsigned long long counted_faces(const std::string& note) {
  std::size_t digit = note.find_first_of("0123456789", sizeof "map220:" - 1);
  return std::stoull(note.substr(digit));
}

// A note that counts faces, by its wording.
int counts_faces(const std::string& note) {
  for (const char* words : {"texture differently", "could not keep", "slanted or stretched",
                            "whose texture cannot", "to stand on whole points"}) {
    if (note.find(words) != std::string::npos) {
      return 1;
    }
  }
  return 0;
}

// The report's sections by map: each note line with its line numbers.
using report_sections = std::map<std::string, std::vector<std::pair<std::string, std::string>>>;

report_sections read_report(const std::string& text) {
  report_sections sections;
  std::vector<std::string> lines = lines_of(text);
  std::string map;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("== ", 0) == 0) {
      map = lines[i].substr(3);
      sections[map];
    } else {
      EXPECT_LT(i + 1, lines.size()) << "a note without its lines: " << lines[i];
      sections[map].emplace_back(lines[i], i + 1 < lines.size() ? lines[i + 1] : "");
      ++i;
    }
  }
  return sections;
}

std::vector<unsigned long long> read_numbers(const std::string& list) {
  std::vector<unsigned long long> numbers;
  std::size_t at = 0;
  while (at < list.size()) {
    std::size_t comma = list.find(", ", at);
    std::string number = list.substr(at, comma == std::string::npos ? comma : comma - at);
    EXPECT_FALSE(number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
        << "not a number: '" << number << "' in " << list.substr(0, 80);
    numbers.push_back(number.empty() ? 0 : std::stoull(number));
    at = comma == std::string::npos ? list.size() : comma + 2;
  }
  return numbers;
}

// Each face-counting note of a map, as its single run prints it, stands in the report with as
// many line numbers as it counts, the first of them those the note names, rising, each the
// number of a face line of the input; the report has no other note.
void expect_report_matches_notes(const std::vector<std::pair<std::string, std::string>>& section,
                                 const std::string& notes, const std::string& input) {
  std::vector<std::string> input_lines = lines_of(input);
  std::vector<std::string> expected;
  for (const std::string& note : lines_of(notes)) {
    if (counts_faces(note)) {
      expected.push_back(note);
    }
  }
  ASSERT_EQ(expected.size(), section.size()) << notes;
  for (std::size_t i = 0; i < section.size(); ++i) {
    const std::string& note = section[i].first;
    SCOPED_TRACE(note.substr(0, 80));
    EXPECT_EQ(expected[i], note);
    std::vector<unsigned long long> numbers = read_numbers(section[i].second);
    EXPECT_EQ(counted_faces(note), numbers.size());
    std::vector<unsigned long long> named = named_lines(note);
    if (note.find("map220:   ") != 0) {  // the reasons of the alignment note name no lines
      ASSERT_EQ(std::min<std::size_t>(5, numbers.size()), named.size());
      EXPECT_TRUE(std::equal(named.begin(), named.end(), numbers.begin()));
    }
    EXPECT_TRUE(std::adjacent_find(numbers.begin(), numbers.end(),
                                   [](unsigned long long a, unsigned long long b) {
                                     return a >= b;
                                   }) == numbers.end());
    for (unsigned long long number : numbers) {
      ASSERT_TRUE(number >= 1 && number <= input_lines.size()) << number;
      const std::string& line = input_lines[number - 1];
      std::size_t first = line.find_first_not_of(" \t");
      ASSERT_TRUE(first != std::string::npos && line[first] == '(')
          << "line " << number << " is no face line: " << line;
    }
  }
}

// The real maps, and one with faces whose texture cannot be laid on them where the machine has it.
std::vector<std::string> report_maps() {
  std::vector<std::string> maps;
  for (const auto& entry : fs::directory_iterator(REAL_MAP_DIR)) {
    if (entry.path().extension() == ".map") {
      maps.push_back(entry.path().string());
    }
  }
  std::sort(maps.begin(), maps.end());
  fs::path invalid = fs::path(SHARED_MAP_DIR) / "ericw-tools" / "invalid_texture_axes.map";
  if (fs::exists(invalid)) {
    maps.push_back(invalid.string());
  }
  return maps;
}

TEST(Report, ListsEveryLineEachNoteCounts) {
  TempDir dir;
  std::vector<std::string> maps = report_maps();
  const std::vector<std::vector<std::string>> report_sets = {
      {},
      {"--keep-alignment"},
      {"--whole-numbers", "--to", "standard"},
      {"--keep-alignment", "--whole-numbers", "--to=standard"}};
  int notes_seen = 0;
  for (const std::vector<std::string>& options : report_sets) {
    SCOPED_TRACE(options.empty() ? "plain" : options[0] + " ...");
    fs::path report = dir.path() / "report.txt";
    fs::path out = dir.path() / "out";
    run_result batch = run_tool(with(
        with(options, {"--quiet", "--report", report.string(), "--out-dir", out.string()}), maps));
    ASSERT_EQ(0, batch.status) << batch.err;
    std::string text = read_file(report);
    report_sections sections = read_report(text);
    // A section for each map, in the maps' order.
    std::string headings;
    for (const std::string& line : lines_of(text)) {
      headings += line.rfind("== ", 0) == 0 ? line.substr(3) + "\n" : "";
    }
    std::string expected_headings;
    for (const std::string& map : maps) {
      expected_headings += map + "\n";
    }
    EXPECT_EQ(expected_headings, headings);
    for (const std::string& map : maps) {
      SCOPED_TRACE(map);
      fs::path single_report = dir.path() / "single.txt";
      run_result single = run_tool(with(
          options, {"--report", single_report.string(), map, (dir.path() / "x.map").string()}));
      ASSERT_EQ(0, single.status) << single.err;
      expect_report_matches_notes(sections[map], single.err, read_file(map));
      notes_seen += static_cast<int>(sections[map].size());
      // The single form writes the same section.
      std::string section_text = text.substr(text.find("== " + map + "\n"));
      std::size_t next = section_text.find("\n== ");
      EXPECT_EQ(section_text.substr(0, next == std::string::npos ? next : next + 1),
                read_file(single_report));
    }
    fs::remove_all(out);
  }
  EXPECT_GE(notes_seen, 20);
}

// A report is written whole or not at all: a conversion that fails leaves no report, and an
// existing report stays as it was.
TEST(Report, IsWrittenOnlyAfterAConversion) {
  TempDir dir;
  fs::path report = dir.path() / "report.txt";
  write_file(report, "old\n");
  run_result run = run_tool({"--report", report.string(), (dir.path() / "missing.map").string(),
                             (dir.path() / "out.map").string()});
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("old\n", read_file(report));
  EXPECT_EQ(1, std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()));
  run = run_tool({"--report=", "a.map", "b.map"});
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("map220: --report needs a file to write the report to\n", run.err);
}

// A report that would take the place of a map the conversion reads or writes is refused before
// anything is written, in either form: its path as a map's, as an output's, or a link to one;
// and "-", which names no file for it.
TEST(Report, RefusesToTakeThePlaceOfAMap) {
  TempDir dir;
  fs::path map = dir.path() / "a.map";
  fs::path other = dir.path() / "b.map";
  fs::path out = dir.path() / "out";
  fs::path single = dir.path() / "single.map";
  fs::path link = dir.path() / "link.map";
  fs::create_directory(out);
  fs::create_symlink(map, link);
  const struct {
    const char* name;
    std::vector<std::string> args;
    fs::path replaced;  // the map the message names; empty for "-"
  } cases[] = {
      {"the input of one map", {"--report", map.string(), map.string(), single.string()}, map},
      {"the output of one map",
       {"--report", single.string(), map.string(), single.string()},
       single},
      {"a link to the input", {"--report", link.string(), map.string(), single.string()}, map},
      {"a map of a batch",
       {"--report", other.string(), "--out-dir", out.string(), map.string(), other.string()},
       other},
      {"an output of a batch",
       {"--report", (out / "b.map").string(), "--out-dir", out.string(), map.string(),
        other.string()},
       out / "b.map"},
      {"standard output", {"--report", "-", map.string(), single.string()}, {}},
      {"standard output, a batch", {"--report", "-", "--out-dir", out.string(), map.string()}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(map, brush_map);
    write_file(other, brush_map);
    fs::remove(single);
    fs::remove(out / "a.map");
    write_file(out / "b.map", "precious");
    run_result run = run_tool(c.args);
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("", run.out);
    if (c.replaced.empty()) {
      EXPECT_EQ("map220: --report needs a file: the report does not go to standard output\n",
                run.err);
    } else {
      std::string report = c.args[1];
      EXPECT_EQ("map220: the report '" + report + "' would take the place of the map '" +
                    c.replaced.string() + "': nothing converted\n",
                run.err);
    }
    EXPECT_EQ(brush_map, read_file(map));
    EXPECT_EQ(brush_map, read_file(other));
    EXPECT_FALSE(fs::exists(single));
    EXPECT_FALSE(fs::exists(out / "a.map"));
    EXPECT_EQ("precious", read_file(out / "b.map"));
    EXPECT_FALSE(fs::exists("-"));
  }
}

}  // namespace
