// The output's replacement on POSIX systems: symbolic links followed by the tool itself, the new
// file made with the old one's mode and owner, and the interrupts that remove it.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "output_file.h"
#include "threads.h"

namespace {

// The new files of the process, for the interrupt handler, which may only call
// async-signal-safe functions: each one's path, set while its number is claimed and before the
// file is made, and its state, which the handler reads without a lock. A file is being made
// (file_opening) only between the creator's look at interrupted and the end of its open.
enum new_file_state { file_number_free, file_number_claimed, file_opening, file_made };
char temporary_paths[max_new_files][output_path_size];
std::atomic<int> temporary_states[max_new_files];
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the states");

// Set by the handler before it looks at the states, and never cleared: from then on no new file
// is made and none is renamed. A creator marks its number file_opening before it looks here, and
// the handler sets this before it looks at the states, so that one of the two sees the other: the
// creator gives up, or the handler waits for the open and removes the file. The threads the tool
// starts go on while the handler runs on another one, and so would else make files that survive
// the process.
std::atomic<int> interrupted{0};

// Claims a free number for a new file. Returns -1 when every one is taken.
int claim_new_file() {
  for (int number = 0; number < max_new_files; ++number) {
    int expected = file_number_free;
    if (temporary_states[number].compare_exchange_strong(expected, file_number_claimed)) {
      return number;
    }
  }
  return -1;
}

// SIGPIPE too: a reader of the tool's output or notes that goes away ends the tool by that signal
// unless the signal is ignored. SIGXFSZ: a file-size limit does the same. And SIGBUS: an input
// file shortened by another program while the pass reads it where it is mapped ends the tool by
// that signal.
constexpr int interrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ, SIGBUS};

// As the system follows symbolic links, at most this many in a row.
constexpr int max_link_hops = 40;

extern "C" void remove_on_interrupt(int signal_number) {
  interrupted.store(1);
  for (int number = 0; number < max_new_files; ++number) {
    // An open on another thread is waited out: it is brief, and the thread that opens holds the
    // interrupts meanwhile, so that this handler never runs on it.
    int state = temporary_states[number].load();
    while (state == file_opening) {
      state = temporary_states[number].load();
    }
    if (state == file_made) {
      (void)unlink(temporary_paths[number]);
    }
  }
  // Again with the default action, which ends the process once this handler returns, so that
  // its status is that of the signal.
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  (void)sigemptyset(&default_action.sa_mask);
  (void)sigaction(signal_number, &default_action, nullptr);
  (void)raise(signal_number);
}

void fill_interrupt_set(sigset_t* set) {
  (void)sigemptyset(set);
  for (int signal_number : interrupts) {
    (void)sigaddset(set, signal_number);
  }
}

// While a new file is made, renamed or removed, the interrupts wait on the calling thread, so that
// the handler never runs there between the state and the file. The threads the tool starts leave
// SIGINT, SIGTERM and SIGHUP to the first one (start_thread); when one of those comes there while
// another thread makes a file, interrupted settles which of the two removes it.
void hold_interrupts(sigset_t* previous) {
  sigset_t set;
  fill_interrupt_set(&set);
  (void)pthread_sigmask(SIG_BLOCK, &set, previous);
}

void release_interrupts(const sigset_t* previous) {
  (void)pthread_sigmask(SIG_SETMASK, previous, nullptr);
}

// Copies path into target (output_path_size bytes) and follows the symbolic links there to the
// first name that is not one: the file that the links lead to, or the name where a link that
// leads nowhere would make one. Returns 0 when the chain is too long or a path does not fit.
int follow_links(const char* path, char* target) {
  std::size_t length = std::strlen(path);
  if (length >= output_path_size) {
    return 0;
  }
  std::memcpy(target, path, length + 1);
  for (int hop = 0; hop < max_link_hops; ++hop) {
    struct stat named;
    if (lstat(target, &named) != 0 || !S_ISLNK(named.st_mode)) {
      return 1;
    }
    char link[output_path_size];
    ssize_t link_length = readlink(target, link, sizeof link);
    if (link_length <= 0 || static_cast<std::size_t>(link_length) >= sizeof link) {
      return 0;
    }
    std::size_t size = static_cast<std::size_t>(link_length);
    // A relative link is read from the folder that holds it.
    std::size_t start = link[0] == '/' ? 0 : folder_length(target);
    if (start + size >= output_path_size) {
      return 0;
    }
    std::memcpy(target + start, link, size);
    target[start + size] = '\0';
  }
  return 0;
}

// 1 when the file is one of the tool's own standard streams, as /dev/stdout names it: a rename
// would take the name from under the stream.
int is_standard_stream(const struct stat& named) {
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    struct stat stream;
    if (fstat(descriptor, &stream) == 0 && stream.st_dev == named.st_dev &&
        stream.st_ino == named.st_ino) {
      return 1;
    }
  }
  return 0;
}

}  // namespace

int find_replaced_output(const char* path, char* target, replaced_output* replaced) {
  struct stat named;
  int exists = stat(path, &named) == 0;
  if (!exists && errno != ENOENT) {
    return 0;
  }
  if (exists && (!S_ISREG(named.st_mode) || is_standard_stream(named))) {
    return 0;
  }
  if (!follow_links(path, target)) {
    return 0;
  }
  struct stat followed;
  if (exists && (lstat(target, &followed) != 0 || followed.st_dev != named.st_dev ||
                 followed.st_ino != named.st_ino)) {
    return 0;  // the links did not lead where the system goes (a stream's name in /proc)
  }
  *replaced = replaced_output{exists, exists ? named.st_mode : 0, exists ? named.st_uid : 0,
                              exists ? named.st_gid : 0};
  return 1;
}

std::size_t folder_length(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? static_cast<std::size_t>(slash - path) + 1 : 0;
}

std::uint64_t name_seed() {
  struct timespec now = {};
  (void)clock_gettime(CLOCK_REALTIME, &now);
  return (static_cast<std::uint64_t>(getpid()) << 32) ^
         static_cast<std::uint64_t>(now.tv_sec) * 1000000007u ^
         static_cast<std::uint64_t>(now.tv_nsec);
}

namespace {

void install_handler() {
  struct sigaction action = {};
  action.sa_handler = remove_on_interrupt;
  fill_interrupt_set(&action.sa_mask);
  for (int signal_number : interrupts) {
    struct sigaction current = {};
    if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
      (void)sigaction(signal_number, &action, nullptr);
    }
  }
}

}  // namespace

// Once: the handler sets the default action before it ends the process, and an output opened on
// another thread meanwhile must not put the handler back. A signal the process ignores is found
// as it was at the start, before the handler could change it.
void catch_interrupts() {
  static pthread_once_t installed = PTHREAD_ONCE_INIT;
  (void)pthread_once(&installed, install_handler);
}

int interrupt_taken() {
  return interrupted.load();
}

std::FILE* create_exclusive(const char* path, const replaced_output& replaced, int* name_taken,
                            int* new_file) {
  *name_taken = 0;
  int number = claim_new_file();
  if (number < 0) {
    return nullptr;
  }
  *new_file = number;
  // A new output gets the mode a plain creation gives it; a replacement is made readable by its
  // owner only until it has the old file's mode.
  mode_t mode = replaced.exists ? S_IRUSR | S_IWUSR : 0666;
  sigset_t previous;
  hold_interrupts(&previous);
  std::memcpy(temporary_paths[number], path, std::strlen(path) + 1);  // the caller's path fits
  temporary_states[number] = file_opening;
  if (interrupted.load()) {
    temporary_states[number] = file_number_free;
    release_interrupts(&previous);
    return nullptr;
  }
  int descriptor = open(temporary_paths[number], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  int open_error = errno;
  temporary_states[number] = descriptor >= 0 ? file_made : file_number_free;
  release_interrupts(&previous);
  if (descriptor < 0) {
    *name_taken = open_error == EEXIST;
    return nullptr;
  }
  if (replaced.exists) {
    // The owner as well, where the system lets the tool give the file away (as root).
    if (replaced.owner != geteuid() || replaced.group != getegid()) {
      (void)fchown(descriptor, replaced.owner, replaced.group);
    }
    if (fchmod(descriptor, replaced.mode & 07777) != 0) {
      (void)close(descriptor);
      remove_new_file(number);
      return nullptr;
    }
  }
  std::FILE* file = fdopen(descriptor, "wb");
  if (file == nullptr) {
    (void)close(descriptor);
    remove_new_file(number);
  }
  return file;
}

namespace {

// The thread that lets the old output's cached pages go while there is one, and the path it opens:
// the output that claims it (releasing_claimed) owns both until it has joined the thread.
std::atomic<int> releasing_claimed{0};
task_thread* releasing_thread = nullptr;
char released_path[output_path_size];

// On one processor the pages are as soon freed at the rename as here: that thread would only
// take turns with the pass. From two on it was faster.
constexpr int least_processors_for_release = 2;

void release_old_output(void*) {
#ifdef POSIX_FADV_DONTNEED
  // Not blocked by a FIFO put there meanwhile; only a regular file's pages.
  int descriptor = open(released_path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor >= 0) {
    struct stat status = {};
    if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
      (void)posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED);
    }
    (void)close(descriptor);
  }
#endif
}

}  // namespace

int start_releasing_old_output(const char* target) {
  int unclaimed = 0;
  if (processor_count() < least_processors_for_release ||
      !releasing_claimed.compare_exchange_strong(unclaimed, 1)) {
    return 0;
  }
  std::memcpy(released_path, target, std::strlen(target) + 1);  // a target fits
  releasing_thread = start_thread(release_old_output, nullptr);
  if (releasing_thread == nullptr) {
    releasing_claimed = 0;
    return 0;
  }
  return 1;
}

void finish_releasing_old_output() {
  if (releasing_thread != nullptr) {
    join_thread(releasing_thread);
    releasing_thread = nullptr;
    releasing_claimed = 0;
  }
}

int replace_with_new_file(int new_file, const char* target, failure_reason* reason) {
  sigset_t previous;
  hold_interrupts(&previous);
  // Once interrupted, the process ends with the old outputs where they are.
  int refused = interrupted.load();
  int renamed = !refused && std::rename(temporary_paths[new_file], target) == 0;
  if (renamed) {
    temporary_states[new_file] = file_number_free;
  } else {
    *reason = refused ? EINTR : errno;
  }
  release_interrupts(&previous);
  return renamed;
}

void remove_new_file(int new_file) {
  sigset_t previous;
  hold_interrupts(&previous);
  (void)unlink(temporary_paths[new_file]);
  temporary_states[new_file] = file_number_free;
  release_interrupts(&previous);
}
