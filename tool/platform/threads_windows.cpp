// Threads on Windows: the system's own threads, a slim reader/writer lock and condition
// variables, so that the runtime needs no thread library.
#include "threads.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdlib>

// Does the same work with Windows threads, an SRW lock and condition variables. start_thread hands
// its task_thread to run_task on the new thread, and join_thread waits for that thread, then
// closes the handle and frees the memory. The lock is only ever taken in exclusive mode, so it
// serves as a plain mutex, and a thread must not acquire it again while holding it.
int processor_count() {
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  return system.dwNumberOfProcessors > 1 ? static_cast<int>(system.dwNumberOfProcessors) : 1;
}

struct task_thread {
  HANDLE handle;
  void (*task)(void* context);
  void* context;
};

namespace {

DWORD WINAPI run_task(LPVOID argument) {
  task_thread* thread = static_cast<task_thread*>(argument);
  thread->task(thread->context);
  return 0;
}

}  // namespace

task_thread* start_thread(void (*task)(void* context), void* context) {
  task_thread* thread = static_cast<task_thread*>(std::malloc(sizeof(task_thread)));
  if (thread == nullptr) {
    return nullptr;
  }
  thread->task = task;
  thread->context = context;
  // The task and context are stored first because the new thread may run before CreateThread
  // returns. Failure gives null here, not INVALID_HANDLE_VALUE.
  thread->handle = CreateThread(nullptr, 0, run_task, thread, 0, nullptr);
  if (thread->handle == nullptr) {
    std::free(thread);
    return nullptr;
  }
  return thread;
}

void join_thread(task_thread* thread) {
  (void)WaitForSingleObject(thread->handle, INFINITE);
  (void)CloseHandle(thread->handle);
  std::free(thread);
}

struct thread_lock {
  SRWLOCK lock;
  CONDITION_VARIABLE signals[lock_signals];
};

// Neither initializer can fail, so null means only that memory ran out and there is nothing to
// undo.
thread_lock* create_lock() {
  thread_lock* lock = static_cast<thread_lock*>(std::malloc(sizeof(thread_lock)));
  if (lock == nullptr) {
    return nullptr;
  }
  InitializeSRWLock(&lock->lock);
  for (CONDITION_VARIABLE& signal : lock->signals) {
    InitializeConditionVariable(&signal);
  }
  return lock;
}

void destroy_lock(thread_lock* lock) {
  std::free(lock);  // neither needs releasing
}

void acquire_lock(thread_lock* lock) {
  AcquireSRWLockExclusive(&lock->lock);
}

void release_lock(thread_lock* lock) {
  ReleaseSRWLockExclusive(&lock->lock);
}

// The flags of 0 say that the lock is held exclusively, which matches acquire_lock.
void wait_for_signal(thread_lock* lock, int signal) {
  (void)SleepConditionVariableSRW(&lock->signals[signal], &lock->lock, INFINITE, 0);
}

void signal_one(thread_lock* lock, int signal) {
  WakeConditionVariable(&lock->signals[signal]);
}

void signal_all(thread_lock* lock, int signal) {
  WakeAllConditionVariable(&lock->signals[signal]);
}
