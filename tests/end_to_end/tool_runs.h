// The real binary, run as a user runs it. MAP220_BINARY names it; MAP220_RUNNER, when set, is a
// command put before it (for example "wine" for the Windows build).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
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

// What a run's standard streams are and where it runs. By default stdin is /dev/null and stdout
// a file of the run, read back as console text.
struct run_setup {
  const std::string* piped_input = nullptr;  // written to stdin through a pipe, when not null
  int piped_output = 0;  // stdout is a pipe, and run_result::out its bytes as they came
  fs::path input_file;   // stdin opened on this file, when not empty
  fs::path output_file;  // stdout opened on this file for appending, when not empty
  fs::path folder;       // the folder the tool runs in, when not empty
};

// Writes bytes into the pipe's end and closes it. SIGPIPE is held in this thread, so that a tool
// that stops reading makes the write fail instead of ending the test.
inline void feed_pipe(int end, const std::string* bytes) {
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  std::size_t done = 0;
  while (done < bytes->size()) {
    ssize_t written = write(end, bytes->data() + done, bytes->size() - done);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      break;
    }
    done += static_cast<std::size_t>(written);
  }
  close(end);
}

inline std::string drain_pipe(int end) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t got = read(end, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      break;
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  close(end);
  return bytes;
}

inline run_result run_once(const std::vector<std::string>& args, const run_setup& setup = {}) {
  std::vector<std::string> words = tool_command(args);
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);

  TempDir dir;
  std::string out_path = (dir.path() / "stdout").string();
  std::string err_path = (dir.path() / "stderr").string();
  int input_pipe[2] = {-1, -1};
  int output_pipe[2] = {-1, -1};
  if ((setup.piped_input != nullptr && pipe2(input_pipe, O_CLOEXEC) != 0) ||
      (setup.piped_output && pipe2(output_pipe, O_CLOEXEC) != 0)) {
    ADD_FAILURE() << "no pipe";
    return run_result{-1, "", ""};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (setup.piped_input != nullptr) {
    posix_spawn_file_actions_adddup2(&actions, input_pipe[0], 0);
  } else {
    std::string input = setup.input_file.empty() ? "/dev/null" : setup.input_file.string();
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  }
  if (setup.piped_output) {
    posix_spawn_file_actions_adddup2(&actions, output_pipe[1], 1);
  } else if (!setup.output_file.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, setup.output_file.c_str(), O_WRONLY | O_APPEND,
                                     0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  }
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  if (!setup.folder.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, setup.folder.c_str());
  }
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  for (int end : {input_pipe[0], output_pipe[1]}) {
    if (end >= 0) {
      close(end);
    }
  }
  std::thread feeder;
  if (setup.piped_input != nullptr) {
    feeder = std::thread(feed_pipe, input_pipe[1], setup.piped_input);
  }
  std::string piped_out = setup.piped_output ? drain_pipe(output_pipe[0]) : "";
  if (feeder.joinable()) {
    feeder.join();
  }
  run_result result{-1, "", ""};
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << argv[0];
    return result;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = setup.piped_output ? piped_out : console_text(read_file(out_path));
  result.err = console_text(read_file(err_path));
  return result;
}

// The tool never fails without a line on stderr. A runner (Wine) that fails before the tool
// starts, as it can when its server is shutting down under load, says nothing: that run is
// made again, a few times at most.
inline run_result run_tool(const std::vector<std::string>& args, const run_setup& setup = {}) {
  run_result result = run_once(args, setup);
  for (int retry = 0; retry < 3 && under_runner() && result.status != 0 && result.out.empty() &&
                      result.err.empty();
       ++retry) {
    result = run_once(args, setup);
  }
  return result;
}

inline std::string completion(const fs::path& output) {
  return "Conversion complete! Output saved to " + output.string() + "\n";
}
