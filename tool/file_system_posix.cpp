// The platform on POSIX systems: paths and console texts are bytes, handed on unchanged; threads
// are POSIX threads.
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "file_system.h"

// Wraps the POSIX calls by which the tool opens, compares, sizes, reads and maps its files. Two
// files count as the same when their device and inode numbers agree, so a hard link or symbolic
// link to a file matches it. readable_file_size decides what map_open_file may map, and the
// mapped_file filled there must reach unmap_file with its data and size unchanged. Under
// Emscripten both of them decline, which leaves reading through the stream.
std::FILE* open_map_file(const char* path, const char* mode) {
  return std::fopen(path, mode);
}

// Needs size of at least 1, for the closing null. A longer description is cut: with size 8, seven
// bytes and the null are kept.
void describe_failure(failure_reason reason, char* text, std::size_t size) {
  const char* description = std::strerror(reason);
  std::size_t length = std::strlen(description);
  if (length >= size) {
    length = size - 1;
  }
  std::memcpy(text, description, length);
  text[length] = '\0';
}

namespace {

// The one new file of the process, for the interrupt handler, which may only call
// async-signal-safe functions: its path, set before the file is made, and whether it exists now.
char temporary_path[output_path_size];
volatile std::sig_atomic_t temporary_made = 0;

// SIGXFSZ too: a file-size limit ends the tool by that signal unless the signal is ignored.
constexpr int interrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};

// The output's name in the new file's name is cut to this many bytes, so that the whole name
// stays within the 255 bytes a folder entry may have.
constexpr std::size_t max_name_in_temporary = 200;
constexpr char temporary_marker[] = ".map220-";
constexpr std::size_t random_length = 6;
constexpr int max_name_tries = 100;
// As the system follows symbolic links, at most this many in a row.
constexpr int max_link_hops = 40;

extern "C" void remove_on_interrupt(int signal_number) {
  if (temporary_made != 0) {
    (void)unlink(temporary_path);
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

void catch_interrupts() {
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

// While the new file is made, renamed or removed, the interrupts wait, so that the handler never
// sees the flag and the file disagree.
void hold_interrupts(sigset_t* previous) {
  sigset_t set;
  fill_interrupt_set(&set);
  (void)pthread_sigmask(SIG_BLOCK, &set, previous);
}

void release_interrupts(const sigset_t* previous) {
  (void)pthread_sigmask(SIG_SETMASK, previous, nullptr);
}

void remove_temporary() {
  sigset_t previous;
  hold_interrupts(&previous);
  (void)unlink(temporary_path);
  temporary_made = 0;
  release_interrupts(&previous);
}

// The length of the folder part of path, up to and including its last "/".
std::size_t folder_length(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? static_cast<std::size_t>(slash - path) + 1 : 0;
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

// One name for the new file: no two runs of the tool pick the same series of names, and the
// exclusive creation settles any that meet.
void pick_random_part(char* part, std::uint64_t* state) {
  static constexpr char letters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // splitmix64
  *state += 0x9E3779B97F4A7C15u;
  std::uint64_t bits = *state;
  bits = (bits ^ (bits >> 30)) * 0xBF58476D1CE4E5B9u;
  bits = (bits ^ (bits >> 27)) * 0x94D049BB133111EBu;
  bits ^= bits >> 31;
  for (std::size_t i = 0; i < random_length; ++i) {
    part[i] = letters[bits % (sizeof letters - 1)];
    bits /= sizeof letters - 1;
  }
}

// Makes the new file beside target, "<folder>/.<name>.map220-<random part>", with exclusive
// creation and the given mode (less the umask). Returns its descriptor, or -1.
int make_temporary(const char* target, mode_t mode) {
  std::size_t folder = folder_length(target);
  std::size_t name = std::strlen(target + folder);
  if (name > max_name_in_temporary) {
    name = max_name_in_temporary;
  }
  std::size_t length = folder + 1 + name + (sizeof temporary_marker - 1) + random_length;
  if (length >= output_path_size) {
    errno = ENAMETOOLONG;
    return -1;
  }
  char* random_part = temporary_path + length - random_length;
  struct timespec now = {};
  (void)clock_gettime(CLOCK_REALTIME, &now);
  std::uint64_t state = (static_cast<std::uint64_t>(getpid()) << 32) ^
                        static_cast<std::uint64_t>(now.tv_sec) * 1000000007u ^
                        static_cast<std::uint64_t>(now.tv_nsec);
  for (int attempt = 0; attempt < max_name_tries; ++attempt) {
    sigset_t previous;
    hold_interrupts(&previous);
    std::memcpy(temporary_path, target, folder);
    temporary_path[folder] = '.';
    std::memcpy(temporary_path + folder + 1, target + folder, name);
    std::memcpy(temporary_path + folder + 1 + name, temporary_marker, sizeof temporary_marker - 1);
    pick_random_part(random_part, &state);
    temporary_path[length] = '\0';
    int descriptor = open(temporary_path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    temporary_made = descriptor >= 0;
    release_interrupts(&previous);
    if (descriptor >= 0 || errno != EEXIST) {
      return descriptor;
    }
  }
  return -1;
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

// Makes the new file that is to take the place of the file at path, with target set. Returns its
// descriptor, or -1 when the output is to be written in place.
int make_replacement(output_file* output, const char* path) {
  struct stat named;
  int exists = stat(path, &named) == 0;
  if (!exists && errno != ENOENT) {
    return -1;
  }
  if (exists && (!S_ISREG(named.st_mode) || is_standard_stream(named))) {
    return -1;
  }
  if (!follow_links(path, output->target)) {
    return -1;
  }
  struct stat target;
  if (exists && (lstat(output->target, &target) != 0 || target.st_dev != named.st_dev ||
                 target.st_ino != named.st_ino)) {
    return -1;  // the links did not lead where the system goes (a stream's name in /proc)
  }
  catch_interrupts();
  // A new output gets the mode a plain creation gives it; a replacement is made readable by its
  // owner only until it has the old file's mode.
  int descriptor = make_temporary(output->target, exists ? S_IRUSR | S_IWUSR : 0666);
  if (descriptor < 0 || !exists) {
    return descriptor;
  }
  // The owner as well, where the system lets the tool give the file away (as root).
  if (named.st_uid != geteuid() || named.st_gid != getegid()) {
    (void)fchown(descriptor, named.st_uid, named.st_gid);
  }
  if (fchmod(descriptor, named.st_mode & 07777) != 0) {
    (void)close(descriptor);
    remove_temporary();
    return -1;
  }
  return descriptor;
}

}  // namespace

int open_output_file(output_file* output, const char* path, failure_reason* reason) {
  output->replaces = 0;
  output->target[0] = '\0';
  int descriptor = make_replacement(output, path);
  if (descriptor >= 0) {
    output->file = fdopen(descriptor, "wb");
    if (output->file != nullptr) {
      output->replaces = 1;
      return 1;
    }
    (void)close(descriptor);
    remove_temporary();
  }
  output->file = std::fopen(path, "wb");
  if (output->file == nullptr) {
    *reason = errno;
    return 0;
  }
  return 1;
}

output_outcome close_output_file(output_file* output, int written, failure_reason* reason) {
  int closed = std::fclose(output->file) == 0;
  if (written && !closed) {
    *reason = errno;
  }
  output->file = nullptr;
  if (!written || !closed) {
    if (output->replaces) {
      remove_temporary();
    }
    return output_not_written;
  }
  if (!output->replaces) {
    return output_complete;
  }
  sigset_t previous;
  hold_interrupts(&previous);
  int renamed = std::rename(temporary_path, output->target) == 0;
  if (!renamed) {
    *reason = errno;
    (void)unlink(temporary_path);
  }
  temporary_made = 0;
  release_interrupts(&previous);
  return renamed ? output_complete : output_not_replaced;
}

int is_same_file(std::FILE* file, const char* path) {
  struct stat open_file;
  struct stat named_file;
  if (fstat(fileno(file), &open_file) != 0 || stat(path, &named_file) != 0) {
    return 0;
  }
  // Only a regular file can be emptied by opening it for writing.
  return S_ISREG(open_file.st_mode) && open_file.st_dev == named_file.st_dev &&
         open_file.st_ino == named_file.st_ino;
}

long long stream_offset(std::FILE* file) {
  off_t offset = ftello(file);
  // Seeking to the position just reported moves nothing, but fails on a stream that cannot seek.
  if (offset < 0 || fseeko(file, offset, SEEK_SET) != 0) {
    return -1;
  }
  return static_cast<long long>(offset);
}

int seek_stream(std::FILE* file, long long offset) {
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

void write_console_text(std::FILE* stream, const char* text) {
  (void)std::fputs(text, stream);
}

int processor_count() {
#ifdef __linux__
  // The processors this process may run on, which taskset and container limits narrow.
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    int count = CPU_COUNT(&allowed);
    return count > 1 ? count : 1;
  }
#endif
  long count = sysconf(_SC_NPROCESSORS_ONLN);
  return count > 1 ? static_cast<int>(count) : 1;
}

struct task_thread {
  pthread_t thread;
  void (*task)(void* context);
  void* context;
};

namespace {

void* run_task(void* argument) {
  task_thread* thread = static_cast<task_thread*>(argument);
  thread->task(thread->context);
  return nullptr;
}

}  // namespace

task_thread* start_thread(void (*task)(void* context), void* context) {
  task_thread* thread = static_cast<task_thread*>(std::malloc(sizeof(task_thread)));
  if (thread == nullptr) {
    return nullptr;
  }
  thread->task = task;
  thread->context = context;
  if (pthread_create(&thread->thread, nullptr, run_task, thread) != 0) {
    std::free(thread);
    return nullptr;
  }
  return thread;
}

void join_thread(task_thread* thread) {
  (void)pthread_join(thread->thread, nullptr);
  std::free(thread);
}

struct thread_lock {
  pthread_mutex_t mutex;
  pthread_cond_t signals[lock_signals];
};

thread_lock* create_lock() {
  thread_lock* lock = static_cast<thread_lock*>(std::malloc(sizeof(thread_lock)));
  if (lock == nullptr) {
    return nullptr;
  }
  if (pthread_mutex_init(&lock->mutex, nullptr) != 0) {
    std::free(lock);
    return nullptr;
  }
  for (int i = 0; i < lock_signals; ++i) {
    if (pthread_cond_init(&lock->signals[i], nullptr) != 0) {
      while (i-- > 0) {
        (void)pthread_cond_destroy(&lock->signals[i]);
      }
      (void)pthread_mutex_destroy(&lock->mutex);
      std::free(lock);
      return nullptr;
    }
  }
  return lock;
}

void destroy_lock(thread_lock* lock) {
  for (pthread_cond_t& signal : lock->signals) {
    (void)pthread_cond_destroy(&signal);
  }
  (void)pthread_mutex_destroy(&lock->mutex);
  std::free(lock);
}

void acquire_lock(thread_lock* lock) {
  (void)pthread_mutex_lock(&lock->mutex);
}

void release_lock(thread_lock* lock) {
  (void)pthread_mutex_unlock(&lock->mutex);
}

void wait_for_signal(thread_lock* lock, int signal) {
  (void)pthread_cond_wait(&lock->signals[signal], &lock->mutex);
}

void signal_one(thread_lock* lock, int signal) {
  (void)pthread_cond_signal(&lock->signals[signal]);
}

void signal_all(thread_lock* lock, int signal) {
  (void)pthread_cond_broadcast(&lock->signals[signal]);
}
