// The platform on POSIX systems: paths and console texts are bytes, handed on unchanged; threads
// are POSIX threads.
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>

#include "file_system.h"

std::FILE* open_map_file(const char* path, const char* mode) {
  return std::fopen(path, mode);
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
  pthread_cond_t signal;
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
  if (pthread_cond_init(&lock->signal, nullptr) != 0) {
    (void)pthread_mutex_destroy(&lock->mutex);
    std::free(lock);
    return nullptr;
  }
  return lock;
}

void destroy_lock(thread_lock* lock) {
  (void)pthread_cond_destroy(&lock->signal);
  (void)pthread_mutex_destroy(&lock->mutex);
  std::free(lock);
}

void acquire_lock(thread_lock* lock) {
  (void)pthread_mutex_lock(&lock->mutex);
}

void release_lock(thread_lock* lock) {
  (void)pthread_mutex_unlock(&lock->mutex);
}

void wait_for_signal(thread_lock* lock) {
  (void)pthread_cond_wait(&lock->signal, &lock->mutex);
}

void signal_waiters(thread_lock* lock) {
  (void)pthread_cond_broadcast(&lock->signal);
}
