// The output through the real binary: it appears whole or not at all. Each case looks at the
// output path's bytes and at the folder's listing afterwards. The thread that lets the old
// output's pages go is called here directly.
#include "output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "test_files.h"
#include "threads.h"
#include "tool_runs.h"

namespace {

// What the child is given besides its arguments.
struct child_setup {
  int input = -1;              // the tool's stdin; /dev/null when -1
  int output = -1;             // the tool's stdout; a file of the run when -1
  int error = -1;              // the tool's stderr; a file of the run when -1
  rlim_t file_size_limit = 0;  // RLIMIT_FSIZE in bytes; none when 0
  int ignores_file_size = 0;   // SIGXFSZ ignored, so that a write past the limit fails
  int ignores_hangup = 0;      // SIGHUP ignored, as nohup starts a program
  int ignores_pipe = 0;        // SIGPIPE ignored, so that a write to a closed pipe fails
  uid_t user = 0;              // with group as well, when not 0 (the test runs as root)
};

// The tool started in a child of the test, ended by the test or left to end; killed and reaped
// when the test gives up on it.
class tool_process {
 public:
  tool_process(const std::vector<std::string>& args, const child_setup& setup) {
    std::vector<std::string> words = tool_command(args);
    std::vector<char*> argv;
    for (std::string& word : words) {
      argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    int null_input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int out = setup.output >= 0 ? setup.output
                                : open((texts_.path() / "stdout").c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int err = setup.error >= 0 ? setup.error
                               : open((texts_.path() / "stderr").c_str(),
                                      O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int in = setup.input >= 0 ? setup.input : null_input;
    pid_ = fork();
    if (pid_ == 0) {
      // Only calls that are safe between fork and exec.
      if (dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 ||
          dup2(err, STDERR_FILENO) < 0) {
        _exit(126);
      }
      signal(SIGPIPE, setup.ignores_pipe ? SIG_IGN : SIG_DFL);
      signal(SIGXFSZ, setup.ignores_file_size ? SIG_IGN : SIG_DFL);
      signal(SIGHUP, setup.ignores_hangup ? SIG_IGN : SIG_DFL);
      if (setup.file_size_limit != 0) {
        struct rlimit limit = {setup.file_size_limit, setup.file_size_limit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
          _exit(126);
        }
      }
      if (setup.user != 0 && (setgid(setup.user) != 0 || setuid(setup.user) != 0)) {
        _exit(126);
      }
      execvp(argv[0], argv.data());
      _exit(127);
    }
    close(null_input);
    if (setup.error < 0) {
      close(err);
    }
    if (setup.output < 0) {
      close(out);
    }
    if (pid_ < 0) {
      ADD_FAILURE() << "cannot fork";
    }
  }
  ~tool_process() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  tool_process(const tool_process&) = delete;
  tool_process& operator=(const tool_process&) = delete;

  pid_t pid() const { return pid_; }

  // 1 while the tool runs; once it has ended, wait_status says how.
  int running() {
    if (pid_ <= 0) {
      return 0;
    }
    if (waitpid(pid_, &wait_status_, WNOHANG) == pid_) {
      pid_ = 0;
      return 0;
    }
    return 1;
  }

  // Waits for the tool to end; the status as a shell reports it (128 + a signal's number).
  run_result finish() {
    if (pid_ > 0) {
      waitpid(pid_, &wait_status_, 0);
      pid_ = 0;
    }
    int status = WIFEXITED(wait_status_) ? WEXITSTATUS(wait_status_) : 128 + WTERMSIG(wait_status_);
    return run_result{status, console_text(read_file(texts_.path() / "stdout")),
                      console_text(read_file(texts_.path() / "stderr"))};
  }
  int wait_status() const { return wait_status_; }

 private:
  TempDir texts_;
  pid_t pid_ = -1;
  int wait_status_ = 0;
};

std::set<std::string> listing(const fs::path& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The name the tool gives the new file beside out.map.
const std::regex new_file_name(R"(\.out\.map\.map220-[A-Za-z0-9]{6})");

int is_new_file(const std::string& name) {
  return std::regex_match(name, new_file_name);
}

// The conversion of input, made by the tool into a file of its own.
std::string conversion_of(const fs::path& input) {
  TempDir dir;
  run_result run = run_tool({input.string(), (dir.path() / "out.map").string()});
  EXPECT_EQ(0, run.status) << run.err;
  return read_file(dir.path() / "out.map");
}

fs::path real_map(const char* name) {
  return fs::path(REAL_MAP_DIR) / name;
}

// A write that fails half-way (a file-size limit, as a full disk or a quota would) leaves the old
// output or no output, no new file, the message and status 1.
TEST(OutputFile, KeepsTheOldOutputWhenAWriteFails) {
  if (under_runner()) {
    GTEST_SKIP() << "a file-size limit reaches Wine's own processes too";
  }
  constexpr rlim_t limit = 64 * 1024;
  fs::path input = real_map("islesofdread1.map");
  ASSERT_GT(conversion_of(input).size(), 4 * limit);
  for (int old_output : {1, 0}) {
    SCOPED_TRACE(old_output ? "an old output" : "no output before");
    TempDir dir;
    fs::path output = dir.path() / "out.map";
    if (old_output) {
      write_file(output, "precious");
    }
    child_setup setup;
    setup.file_size_limit = limit;
    setup.ignores_file_size = 1;
    tool_process tool({input.string(), output.string()}, setup);
    run_result run = tool.finish();
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("", run.out);
    EXPECT_EQ("Error writing the output map!\nmap220: cannot write '" + output.string() +
                  "': File too large\n",
              run.err);
    if (old_output) {
      EXPECT_EQ("precious", read_file(output));
      EXPECT_EQ(std::set<std::string>{"out.map"}, listing(dir.path()));
    } else {
      EXPECT_EQ(std::set<std::string>{}, listing(dir.path()));
    }
  }
}

// Writes all of bytes to a pipe, however slowly the tool reads it.
void write_all(int pipe_end, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t written = write(pipe_end, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    ASSERT_GT(written, 0) << "the tool stopped reading";
    done += static_cast<std::size_t>(written);
  }
}

// A map head larger than the tool's first read, with a face line early in it; the rest of such a
// map never comes while the test holds the pipe open.
std::string slow_map_head() {
  std::string head =
      "{\n\"classname\" \"worldspawn\"\n{\n( 0 0 64 ) ( 64 0 64 ) ( 0 64 64 ) t 0 0 0 1 1\n}\n";
  while (head.size() < 600 * 1024) {
    head += "( 0 0 64 ) ( 64 0 64 ) ( 0 64 64 ) t 0 0 0 1 1\n";
  }
  return head;
}

// Waits until folder holds a name that wanted takes, or the tool has ended. Returns the name, or
// "" when none came.
std::string wait_for_name(tool_process* tool, const fs::path& folder,
                          const std::function<int(const std::string&)>& wanted) {
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < give_up) {
    for (const std::string& name : listing(folder)) {
      if (wanted(name)) {
        return name;
      }
    }
    if (!tool->running()) {
      return "";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return "";
}

// Waits until the tool has made its new file beside out.map in folder, or has ended. Returns 1
// when the file is there.
int wait_for_new_file(tool_process* tool, const fs::path& folder) {
  return !wait_for_name(tool, folder, is_new_file).empty();
}

// Interrupted while it reads a slow pipe, the tool removes its new file and ends by the signal;
// the old output stays, or none appears. After SIGKILL the output is the old one, and the new
// file that is left shows by its name what it is. A signal the tool was started with ignored
// stays ignored: the conversion goes on and completes.
TEST(OutputFile, RemovesTheNewFileWhenInterrupted) {
  if (under_runner()) {
    GTEST_SKIP() << "POSIX signals";
  }
  const struct {
    int signal_number;
    int old_output;
    int ignored;
  } cases[] = {
      {SIGINT, 1, 0},  {SIGTERM, 1, 0}, {SIGHUP, 0, 0},
      {SIGTERM, 0, 0}, {SIGKILL, 1, 0}, {SIGHUP, 1, 1},
  };
  std::string head = slow_map_head();
  std::string tail = "}\n}\n";
  signal(SIGPIPE, SIG_IGN);  // a tool that ended early shows as a failed write
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal_number)) + (c.old_output ? ", old output" : "") +
                 (c.ignored ? ", ignored" : ""));
    TempDir dir;
    fs::path output = dir.path() / "out.map";
    if (c.old_output) {
      write_file(output, "precious");
    }
    int pipe_ends[2];
    ASSERT_EQ(0, pipe2(pipe_ends, O_CLOEXEC));
    child_setup setup;
    setup.input = pipe_ends[0];
    setup.ignores_hangup = c.ignored;
    tool_process tool({"/dev/stdin", output.string()}, setup);
    close(pipe_ends[0]);
    write_all(pipe_ends[1], head);
    ASSERT_TRUE(wait_for_new_file(&tool, dir.path())) << tool.finish().err;
    ASSERT_EQ(0, kill(tool.pid(), c.signal_number));
    if (c.ignored) {
      write_all(pipe_ends[1], tail);
    }
    close(pipe_ends[1]);
    run_result run = tool.finish();
    std::set<std::string> names = listing(dir.path());
    if (c.ignored) {
      EXPECT_EQ(0, run.status) << run.err;
      EXPECT_EQ(completion(output), run.out);
      TempDir whole;
      write_file(whole.path() / "in.map", head + tail);
      EXPECT_EQ(conversion_of(whole.path() / "in.map"), read_file(output));
      EXPECT_EQ(std::set<std::string>{"out.map"}, names);
      continue;
    }
    ASSERT_TRUE(WIFSIGNALED(tool.wait_status())) << run.err;
    EXPECT_EQ(c.signal_number, WTERMSIG(tool.wait_status()));
    EXPECT_EQ(128 + c.signal_number, run.status);
    EXPECT_EQ("", run.out);
    EXPECT_EQ("", run.err);
    if (c.old_output) {
      EXPECT_EQ("precious", read_file(output));
      EXPECT_EQ(1u, names.erase("out.map"));
    }
    if (c.signal_number == SIGKILL) {
      ASSERT_EQ(1u, names.size());
      EXPECT_TRUE(is_new_file(*names.begin())) << *names.begin();
    } else {
      EXPECT_EQ(std::set<std::string>{}, names);
    }
  }
}

// A batch converts several maps at once, each into a new file of its own: interrupted while two
// of them are half read from pipes, the tool removes both new files and ends by the signal, and
// the folder is left as it was, with the older output of one map as it was.
TEST(OutputFile, RemovesEveryNewFileOfABatchWhenInterrupted) {
  if (under_runner()) {
    GTEST_SKIP() << "POSIX signals";
  }
  std::string head = slow_map_head();
  signal(SIGPIPE, SIG_IGN);
  for (int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal_number));
    TempDir dir;
    fs::path out = dir.path() / "out";
    fs::create_directory(out);
    write_file(out / "two.map", "precious");
    std::vector<std::string> args{"--out-dir", out.string()};
    for (const char* name : {"one.map", "two.map"}) {
      ASSERT_EQ(0, mkfifo((dir.path() / name).c_str(), 0600));
      args.push_back((dir.path() / name).string());
    }
    tool_process tool(args, child_setup{});
    // Each map's converter opens its pipe, and the open of its other end waits for that.
    int one = open((dir.path() / "one.map").c_str(), O_WRONLY | O_CLOEXEC);
    int two = open((dir.path() / "two.map").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_TRUE(one >= 0 && two >= 0);
    write_all(one, head);
    write_all(two, head);
    auto both_new = [&out]() {
      int count = 0;
      for (const std::string& name : listing(out)) {
        count += std::regex_match(name, std::regex(R"(\.(one|two)\.map\.map220-[a-z0-9]{6})"));
      }
      return count == 2;
    };
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!both_new() && tool.running() && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(both_new()) << tool.finish().err;
    // The pipes stay open until the tool has gone: closed at once, they would end both maps, and a
    // converter that the signal has not reached yet (it goes to the main thread) could finish its
    // map and put it in place, whole, before the main thread takes the signal.
    ASSERT_EQ(0, kill(tool.pid(), signal_number));
    run_result run = tool.finish();
    close(one);
    close(two);
    ASSERT_TRUE(WIFSIGNALED(tool.wait_status())) << run.err;
    EXPECT_EQ(signal_number, WTERMSIG(tool.wait_status()));
    EXPECT_EQ(std::set<std::string>{"two.map"}, listing(out));
    EXPECT_EQ("precious", read_file(out / "two.map"));
  }
}

// Waits up to 20 seconds for a child of the test to end. Returns its wait status, or -1 when it
// was killed for taking longer.
int wait_for_child(pid_t child) {
  int status = -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (waitpid(child, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (status == -1) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  return status;
}

// Once the handler has taken an interrupt, the threads that go on until the process ends make no
// new file and put none in place: an output opened then fails and leaves its target as it was, an
// output written meanwhile does not replace its target, and the handler is not put back, so that
// the signal it raised ends the process. The child calls the handler as the system would, on a
// thread that holds the signal, and so goes on after it until it lets the signal through.
TEST(OutputFile, MakesAndRenamesNothingOnceInterrupted) {
  if (under_runner()) {
    GTEST_SKIP() << "POSIX signals";
  }
  TempDir dir;
  fs::path written = dir.path() / "written.map";
  fs::path opened = dir.path() / "opened.map";
  write_file(written, "precious");
  write_file(opened, "precious");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Each step that goes wrong ends the child with a status of its own.
    sigset_t terminate;
    (void)sigemptyset(&terminate);
    (void)sigaddset(&terminate, SIGTERM);
    (void)pthread_sigmask(SIG_BLOCK, &terminate, nullptr);
    output_file first;
    output_file second;
    failure_reason reason = 0;
    if (!open_output_file(&first, written.c_str(), &reason) || !first.replaces) {
      _exit(10);
    }
    struct sigaction action = {};
    if (sigaction(SIGTERM, nullptr, &action) != 0 || action.sa_handler == SIG_DFL ||
        action.sa_handler == SIG_IGN) {
      _exit(11);
    }
    action.sa_handler(SIGTERM);
    if (open_output_file(&second, opened.c_str(), &reason)) {
      _exit(12);
    }
    if (std::fputs("converted", first.file) < 0) {
      _exit(13);
    }
    if (close_output_file(&first, 1, &reason) == output_complete) {
      _exit(14);
    }
    if (sigaction(SIGTERM, nullptr, &action) != 0 || action.sa_handler != SIG_DFL) {
      _exit(15);
    }
    (void)pthread_sigmask(SIG_UNBLOCK, &terminate, nullptr);
    _exit(16);
  }
  int status = wait_for_child(child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(SIGTERM, WTERMSIG(status));
  EXPECT_EQ((std::set<std::string>{"opened.map", "written.map"}), listing(dir.path()));
  EXPECT_EQ("precious", read_file(written));
  EXPECT_EQ("precious", read_file(opened));
}

// A reader that goes away ends the tool by SIGPIPE, as it would without the tool's handler, and
// the new files go first: the report's, while the map goes to a closed pipe on stdout, and in a
// batch another map's, half read from a pipe, while the notes of the first go to a closed pipe
// on stderr. Started with SIGPIPE ignored, the tool sees a failed write, and the old report stays.
TEST(OutputFile, RemovesTheNewFilesWhenTheReaderGoesAway) {
  if (under_runner()) {
    GTEST_SKIP() << "POSIX signals";
  }
  signal(SIGPIPE, SIG_IGN);
  for (int ignored : {0, 1}) {
    SCOPED_TRACE(ignored ? "SIGPIPE ignored" : "SIGPIPE");
    TempDir dir;
    fs::path report = dir.path() / "rep.txt";
    write_file(report, "precious");
    int pipe_ends[2];
    ASSERT_EQ(0, pipe2(pipe_ends, O_CLOEXEC));
    close(pipe_ends[0]);  // the tool's first write to stdout breaks
    child_setup setup;
    setup.output = pipe_ends[1];
    setup.ignores_pipe = ignored;
    tool_process tool(
        {"--report", report.string(), (fs::path(EXAMPLE_DIR) / "room_standard.map").string(), "-"},
        setup);
    close(pipe_ends[1]);
    run_result run = tool.finish();
    if (ignored) {
      EXPECT_EQ(1, run.status);
      EXPECT_NE(std::string::npos, run.err.find("map220: cannot write standard output")) << run.err;
    } else {
      ASSERT_TRUE(WIFSIGNALED(tool.wait_status())) << run.err;
      EXPECT_EQ(SIGPIPE, WTERMSIG(tool.wait_status()));
      EXPECT_EQ(128 + SIGPIPE, run.status);
    }
    EXPECT_EQ(std::set<std::string>{"rep.txt"}, listing(dir.path()));
    EXPECT_EQ("precious", read_file(report));
  }

  TempDir dir;
  fs::path out = dir.path() / "out";
  fs::create_directory(out);
  std::vector<std::string> args{"--out-dir", out.string()};
  for (const char* name : {"notes.map", "slow.map"}) {
    ASSERT_EQ(0, mkfifo((dir.path() / name).c_str(), 0600));
    args.push_back((dir.path() / name).string());
  }
  int pipe_ends[2];
  ASSERT_EQ(0, pipe2(pipe_ends, O_CLOEXEC));
  close(pipe_ends[0]);  // the tool's first note breaks
  child_setup setup;
  setup.error = pipe_ends[1];
  tool_process tool(args, setup);
  close(pipe_ends[1]);
  int notes = open((dir.path() / "notes.map").c_str(), O_WRONLY | O_CLOEXEC);
  int slow = open((dir.path() / "slow.map").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_TRUE(notes >= 0 && slow >= 0);
  write_all(slow, slow_map_head());
  ASSERT_FALSE(wait_for_name(&tool, out, [](const std::string& name) {
                 return std::regex_match(name, std::regex(R"(\.slow\.map\.map220-[a-z0-9]{6})"));
               }).empty());
  // Converted whole, with a note that it holds no brush; the note goes out once it is in place.
  write_all(notes, "not a map\n");
  close(notes);
  run_result run = tool.finish();
  close(slow);
  ASSERT_TRUE(WIFSIGNALED(tool.wait_status())) << run.status;
  EXPECT_EQ(SIGPIPE, WTERMSIG(tool.wait_status()));
  EXPECT_EQ(std::set<std::string>{"notes.map"}, listing(out));
}

// A long output name is cut in the new file's name to 200 bytes, or fewer so that no character
// is cut in two: the new name then fits a folder entry's 255 bytes and lists as text. Bytes that
// are no UTF-8 are cut where the 200 bytes end. The long name is then replaced as any other.
TEST(OutputFile, CutsALongNameBeforeACharacter) {
  if (under_runner()) {
    GTEST_SKIP() << "a pipe by path (/dev/stdin) is a POSIX feature";
  }
  const struct {
    const char* lead;
    const char* character;  // repeated after lead to make the name long
    std::size_t kept;       // the bytes of the name that the new file's name holds
  } cases[] = {
      {"", "a", 200},
      {"", "\xC3\xA9", 200},            // "é" ends at byte 200
      {"a", "\xC3\xA9", 199},           // byte 200 would be the second of an "é"
      {"ab", "\xF0\x9F\x98\x80", 198},  // byte 200 would be the third of a four-byte character
      {"a", "\xF0\x9F\x98\x80", 197},   // and here its last: three bytes back
      {"", "\x80", 200},                // continuation bytes only: no character to keep whole
  };
  std::string head = slow_map_head();
  std::string tail = "}\n}\n";
  signal(SIGPIPE, SIG_IGN);  // a tool that ended early shows as a failed write
  for (const auto& c : cases) {
    std::string name = c.lead;
    while (name.size() < 240) {
      name += c.character;
    }
    name += ".map";
    SCOPED_TRACE(testing::PrintToString(name));
    TempDir dir;
    int pipe_ends[2];
    ASSERT_EQ(0, pipe2(pipe_ends, O_CLOEXEC));
    child_setup setup;
    setup.input = pipe_ends[0];
    tool_process tool({"/dev/stdin", (dir.path() / name).string()}, setup);
    close(pipe_ends[0]);
    write_all(pipe_ends[1], head);
    std::string made =
        wait_for_name(&tool, dir.path(), [](const std::string& found) { return found[0] == '.'; });
    write_all(pipe_ends[1], tail);
    close(pipe_ends[1]);
    run_result run = tool.finish();
    std::string start = "." + name.substr(0, c.kept) + ".map220-";
    EXPECT_EQ(start, made.substr(0, start.size()));
    EXPECT_TRUE(std::regex_match(made.substr(start.size()), std::regex("[A-Za-z0-9]{6}"))) << made;
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ(std::set<std::string>{name}, listing(dir.path()));
  }
}

// The mode a plain creation gives a new file here, with the umask the tool inherits.
mode_t created_mode(const fs::path& folder) {
  fs::path probe = folder / "probe";
  int descriptor = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  struct stat probed = {};
  fstat(descriptor, &probed);
  close(descriptor);
  fs::remove(probe);
  return probed.st_mode & 07777;
}

mode_t mode_of(const fs::path& path) {
  struct stat named = {};
  EXPECT_EQ(0, stat(path.c_str(), &named)) << path;
  return named.st_mode & 07777;
}

// A regular output keeps its permission bits; a new output gets those of a plain creation.
TEST(OutputFile, KeepsThePermissionBits) {
  if (under_runner()) {
    GTEST_SKIP() << "Windows has no POSIX permission bits";
  }
  fs::path input = fs::path(EXAMPLE_DIR) / "room_standard.map";
  std::string converted = conversion_of(input);
  const mode_t modes[] = {0600, 0640, 0755, 0444 | 0200};
  for (mode_t mode : modes) {
    SCOPED_TRACE(mode);
    TempDir dir;
    fs::path output = dir.path() / "out.map";
    write_file(output, "precious");
    ASSERT_EQ(0, chmod(output.c_str(), mode));
    run_result run = run_tool({input.string(), output.string()});
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ(converted, read_file(output));
    EXPECT_EQ(mode, mode_of(output));
    EXPECT_EQ(std::set<std::string>{"out.map"}, listing(dir.path()));
  }
  TempDir dir;
  run_result run = run_tool({input.string(), (dir.path() / "out.map").string()});
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ(created_mode(dir.path()), mode_of(dir.path() / "out.map"));
}

// A symbolic link as the output stays, and the file it leads to is replaced: through a chain of
// links, a relative one into another folder, and a link that leads to no file yet. A hard-linked
// output gets a new file at its name; the other name keeps the old content.
TEST(OutputFile, ReplacesTheFileALinkLeadsTo) {
  if (under_runner()) {
    GTEST_SKIP() << "Wine hands a POSIX link to the program as the file itself";
  }
  fs::path input = fs::path(EXAMPLE_DIR) / "room_standard.map";
  std::string converted = conversion_of(input);
  TempDir dir;
  fs::path maps = dir.path() / "maps";
  fs::create_directory(maps);
  write_file(maps / "real.map", "precious");
  fs::create_symlink("maps/real.map", dir.path() / "link.map");
  fs::create_symlink(dir.path() / "link.map", dir.path() / "link to link.map");
  fs::create_symlink("maps/new.map", dir.path() / "dangling.map");
  for (const char* name : {"link.map", "link to link.map"}) {
    SCOPED_TRACE(name);
    write_file(maps / "real.map", "precious");
    run_result run = run_tool({input.string(), (dir.path() / name).string()});
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ(converted, read_file(maps / "real.map"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / name));
    EXPECT_EQ(std::set<std::string>{"real.map"}, listing(maps));
  }
  EXPECT_EQ("maps/real.map", fs::read_symlink(dir.path() / "link.map").string());
  run_result run = run_tool({input.string(), (dir.path() / "dangling.map").string()});
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_TRUE(fs::is_symlink(dir.path() / "dangling.map"));
  EXPECT_EQ(converted, read_file(maps / "new.map"));
  EXPECT_EQ((std::set<std::string>{"new.map", "real.map"}), listing(maps));
  EXPECT_EQ((std::set<std::string>{"dangling.map", "link to link.map", "link.map", "maps"}),
            listing(dir.path()));
}

TEST(OutputFile, GivesAHardLinkedOutputANewFile) {
  fs::path input = fs::path(EXAMPLE_DIR) / "room_standard.map";
  std::string converted = conversion_of(input);
  TempDir dir;
  write_file(dir.path() / "out.map", "precious");
  fs::create_hard_link(dir.path() / "out.map", dir.path() / "other name.map");
  run_result run = run_tool({input.string(), (dir.path() / "out.map").string()});
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ(converted, read_file(dir.path() / "out.map"));
  EXPECT_EQ("precious", read_file(dir.path() / "other name.map"));
  EXPECT_EQ((std::set<std::string>{"other name.map", "out.map"}), listing(dir.path()));
}

// In a folder where no new file can be made, a writable output is written in place, as a plain
// open for writing does; a new output there cannot be made at all.
TEST(OutputFile, WritesInPlaceInAFolderWithoutWritePermission) {
  if (under_runner()) {
    GTEST_SKIP() << "POSIX permissions; Wine does not run as another user";
  }
  constexpr uid_t nobody = 65534;
  TempDir dir;
  // Whoever the test runs as, the tool runs as a user whom the folder's permissions bind: root
  // passes them all.
  child_setup setup;
  setup.user = geteuid() == 0 ? nobody : 0;
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  fs::path input = dir.path() / "in.map";
  fs::copy_file(fs::path(EXAMPLE_DIR) / "room_standard.map", input);
  fs::path folder = dir.path() / "read-only";
  fs::create_directory(folder);
  write_file(folder / "out.map", "precious");
  fs::permissions(folder / "out.map", fs::perms::all & ~fs::perms::owner_exec &
                                          ~fs::perms::group_exec & ~fs::perms::others_exec);
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
  fs::path output = folder / "out.map";
  tool_process tool({input.string(), output.string()}, setup);
  run_result run = tool.finish();
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ(completion(output), run.out);
  EXPECT_EQ(conversion_of(input), read_file(output));
  EXPECT_EQ(std::set<std::string>{"out.map"}, listing(folder));

  fs::path new_output = folder / "new.map";
  tool_process refused({input.string(), new_output.string()}, setup);
  run = refused.finish();
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("Error opening files!\nmap220: cannot open '" + new_output.string() +
                "' for writing: Permission denied\n",
            run.err);
  EXPECT_EQ(std::set<std::string>{"out.map"}, listing(folder));
  fs::permissions(folder, fs::perms::owner_all);  // for the removal
}

// A device or a stream as the output is written directly: /dev/null (NUL on Windows), and
// /dev/stdout, whether the tool's stdout is a pipe or a file, which a rename would take the name
// from under. With the map on stdout, the completion message goes to stderr, out of the map.
TEST(OutputFile, WritesDevicesAndStreamsDirectly) {
  fs::path input = fs::path(EXAMPLE_DIR) / "room_standard.map";
  std::string converted = conversion_of(input);
  const char* null_device = under_runner() ? "NUL" : "/dev/null";
  std::set<std::string> devices = under_runner() ? std::set<std::string>{} : listing("/dev");
  run_result run = run_tool({input.string(), null_device});
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ(completion(null_device), run.out);
  if (under_runner()) {
    return;  // Windows has no path for its standard streams
  }
  EXPECT_EQ(devices, listing("/dev"));

  int pipe_ends[2];
  ASSERT_EQ(0, pipe2(pipe_ends, O_CLOEXEC));
  child_setup setup;
  setup.output = pipe_ends[1];
  tool_process to_pipe({input.string(), "/dev/stdout"}, setup);
  close(pipe_ends[1]);
  std::string piped;
  char block[4096];
  for (ssize_t got; (got = read(pipe_ends[0], block, sizeof block)) != 0;) {
    ASSERT_GT(got, 0);
    piped.append(block, static_cast<std::size_t>(got));
  }
  close(pipe_ends[0]);
  run = to_pipe.finish();
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ(converted, piped);
  EXPECT_EQ(0u, run.err.find(completion("/dev/stdout"))) << run.err;

  // Both the tool's stream and its own open of /dev/stdout write from the start of the file.
  TempDir dir;
  fs::path captured = dir.path() / "captured";
  int file = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  struct stat before = {};
  fstat(file, &before);
  setup.output = file;
  tool_process to_file({input.string(), "/dev/stdout"}, setup);
  run = to_file.finish();
  close(file);
  EXPECT_EQ(0, run.status) << run.err;
  struct stat after = {};
  ASSERT_EQ(0, stat(captured.c_str(), &after));
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(converted, read_file(captured));
  EXPECT_EQ(0u, run.err.find(completion("/dev/stdout"))) << run.err;
  EXPECT_EQ(std::set<std::string>{"captured"}, listing(dir.path()));
}

// Many conversions of different maps into one output path at once: afterwards the output is one
// of the complete conversions, byte for byte, and no new file is left.
TEST(OutputFile, LeavesOneWholeMapAfterConversionsAtOnce) {
  std::vector<fs::path> inputs = {
      real_map("64u_rabbit.map"),      real_map("dm1.map"),
      real_map("insane.map"),          real_map("komap1.map"),
      real_map("q2_tjunc_matrix.map"), fs::path(EXAMPLE_DIR) / "room_standard.map"};
  if (!under_runner()) {
    inputs.push_back(real_map("islesofdread1.map"));
    inputs.push_back(real_map("q2_lightmap_custom_scale.map"));
  }
  std::set<std::string> conversions;
  for (const fs::path& input : inputs) {
    conversions.insert(conversion_of(input));
  }
  ASSERT_EQ(inputs.size(), conversions.size());
  constexpr int rounds = 4;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE(round);
    TempDir dir;
    fs::path output = dir.path() / "out.map";
    write_file(output, "precious");
    std::vector<std::unique_ptr<tool_process>> tools;
    for (const fs::path& input : inputs) {
      tools.push_back(std::make_unique<tool_process>(
          std::vector<std::string>{input.string(), output.string()}, child_setup{}));
    }
    for (std::unique_ptr<tool_process>& tool : tools) {
      run_result run = tool->finish();
      EXPECT_EQ(0, run.status) << run.err;
    }
    EXPECT_EQ(1u, conversions.count(read_file(output)));
    EXPECT_EQ(std::set<std::string>{"out.map"}, listing(dir.path()));
  }
}

// The old output's cached pages are let go on a thread of their own while the map is converted:
// a FIFO that another program puts at the old output's path meanwhile does not hold that thread
// (and so the rename) until a writer comes, and a regular file keeps its bytes.
TEST(OutputFile, LetsTheOldOutputsPagesGoWithoutWaitingOnAFifo) {
  if (under_runner() || processor_count() < 2) {
    GTEST_SKIP() << "the pages are let go by the Linux build, with processors to spare";
  }
  TempDir dir;
  fs::path fifo = dir.path() / "fifo.map";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    start_releasing_old_output(fifo.c_str());
    finish_releasing_old_output();
    _exit(0);
  }
  int status = wait_for_child(child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "still waiting on the FIFO";

  fs::path old_output = dir.path() / "old.map";
  write_file(old_output, "precious");
  start_releasing_old_output(old_output.c_str());
  finish_releasing_old_output();
  EXPECT_EQ("precious", read_file(old_output));
}

}  // namespace
