// Threads on POSIX systems: POSIX threads, a mutex and condition variables.
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "threads.h"

// Starts and joins threads and gives them a mutex with lock_signals condition variables.
// start_thread allocates a task_thread, which carries the task to run_task on the new thread, and
// join_thread frees it once that thread has ended. Each started thread must therefore be joined
// exactly once. Waiters and signallers share one thread_lock, which must outlive every use of it.
int processor_count() {
#ifdef __linux__
  // The processors this process may run on, which taskset and container limits narrow.
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    int count = CPU_COUNT(&allowed);
    return count > 1 ? count : 1;
  }
#endif
  // Also reached on Linux when the affinity call fails. sysconf gives -1 when it cannot tell,
  // which becomes 1.
  long count = sysconf(_SC_NPROCESSORS_ONLN);
  return count > 1 ? static_cast<int>(count) : 1;
}

struct task_thread {
  pthread_t thread;
  void (*task)(void* context);
  void* context;
};

namespace {

// Reads only task and context, which are set before pthread_create; the thread field may not be
// stored yet when this runs.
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
  // The new thread starts with the interrupts held, and so leaves them to the first thread.
  sigset_t interrupts;
  // The caller's own mask, put back afterwards so that a signal it already held stays held.
  sigset_t previous;
  (void)sigemptyset(&interrupts);
  (void)sigaddset(&interrupts, SIGINT);
  (void)sigaddset(&interrupts, SIGTERM);
  (void)sigaddset(&interrupts, SIGHUP);
  (void)pthread_sigmask(SIG_BLOCK, &interrupts, &previous);
  // The result is kept rather than acted on here, so that the mask is restored on failure too.
  int started = pthread_create(&thread->thread, nullptr, run_task, thread) == 0;
  (void)pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (!started) {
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
      // Destroys only the condition variables already made: if i is 1 when init fails, signals[0]
      // goes and the loop ends; if i is 0, none does.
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

// Letting the mutex go and starting to wait are one step, so a change made under the lock cannot
// slip in between and its signal be missed.
void wait_for_signal(thread_lock* lock, int signal) {
  (void)pthread_cond_wait(&lock->signals[signal], &lock->mutex);
}

void signal_one(thread_lock* lock, int signal) {
  (void)pthread_cond_signal(&lock->signals[signal]);
}

void signal_all(thread_lock* lock, int signal) {
  (void)pthread_cond_broadcast(&lock->signals[signal]);
}
