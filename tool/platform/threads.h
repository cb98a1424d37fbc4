// The threads that convert face lines while the pass reads and writes, and the lock they share.
// One header for every platform; threads_posix.cpp and threads_windows.cpp hold what each does.
#pragma once

// The processors the tool may run on, at least 1.
int processor_count();

// A thread that runs task(context) and returns; start_thread gives null when the platform gives
// no thread, and join_thread waits for the task to return and frees what start_thread took. On
// POSIX systems the thread holds SIGINT, SIGTERM and SIGHUP, which the first thread handles.
struct task_thread;
task_thread* start_thread(void (*task)(void* context), void* context);
void join_thread(task_thread* thread);

// A lock, with lock_signals signals that threads wait for under it. create_lock gives null when
// none can be had. wait_for_signal, called with the lock held, lets it go until that signal, then
// holds it again; it may also return without one, so a waiter checks what it waits for in a loop.
// signal_one wakes one thread waiting for the signal, if any; signal_all wakes every one.
constexpr int lock_signals = 2;
struct thread_lock;
thread_lock* create_lock();
void destroy_lock(thread_lock* lock);
void acquire_lock(thread_lock* lock);
void release_lock(thread_lock* lock);
void wait_for_signal(thread_lock* lock, int signal);
void signal_one(thread_lock* lock, int signal);
void signal_all(thread_lock* lock, int signal);
