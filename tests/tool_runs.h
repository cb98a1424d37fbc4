// The real binary, run as a user runs it. MAP220_BINARY names it; MAP220_RUNNER, when set, is a
// command put before it (for example "wine" for the Windows build).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "test_files.h"

extern char** environ;

namespace fs = std::filesystem;

inline const char* binary() {
  const char* path = std::getenv("MAP220_BINARY");
  return path != nullptr ? path : "map220";
}

inline int under_runner() {
  const char* runner = std::getenv("MAP220_RUNNER");
  return runner != nullptr && *runner != '\0';
}

// The words that run the tool with args: the runner's, the binary, the arguments.
inline std::vector<std::string> tool_command(const std::vector<std::string>& args) {
  std::vector<std::string> words;
  if (under_runner()) {
    std::istringstream runner(std::getenv("MAP220_RUNNER"));
    for (std::string word; runner >> word;) {
      words.push_back(word);
    }
  }
  words.push_back(binary());
  words.insert(words.end(), args.begin(), args.end());
  return words;
}

struct run_result {
  int status;
  std::string out;
  std::string err;
};

// Console texts as the user sees them: a Windows program's line feeds reach a pipe as CR LF.
inline std::string console_text(std::string text) {
  if (under_runner()) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
        plain += text[i];
      }
    }
    text = plain;
  }
  return text;
}

inline run_result run_once(const std::vector<std::string>& args) {
  std::vector<std::string> words = tool_command(args);
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);

  TempDir dir;
  std::string out_path = (dir.path() / "stdout").string();
  std::string err_path = (dir.path() / "stderr").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  run_result result{-1, "", ""};
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << argv[0];
    return result;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = console_text(read_file(out_path));
  result.err = console_text(read_file(err_path));
  return result;
}

// The tool never fails without a line on stderr. A runner (Wine) that fails before the tool
// starts, as it can when its server is shutting down under load, says nothing: that run is
// made again, a few times at most.
inline run_result run_tool(const std::vector<std::string>& args) {
  run_result result = run_once(args);
  for (int retry = 0; retry < 3 && under_runner() && result.status != 0 && result.out.empty() &&
                      result.err.empty();
       ++retry) {
    result = run_once(args);
  }
  return result;
}

inline std::string completion(const fs::path& output) {
  return "Conversion complete! Output saved to " + output.string() + "\n";
}
