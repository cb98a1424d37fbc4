// What the tool needs of its platform, the same on every platform: opening a map file by its path
// as given on the command line (UTF-8 on Windows), writing the output so that it appears whole or
// not at all, the reasons of failures, telling whether two names are one file, the position of a
// stream, writing the console texts, which hold paths, and threads, which convert face lines
// while the pass reads and writes.
#pragma once

#include <cstddef>
#include <cstdio>

// Opens path in binary mode ("rb" or "wb"): line ends are the tool's own business. On Windows
// the path is UTF-8, and a path that is not valid UTF-8 opens nothing. A failure sets errno.
std::FILE* open_map_file(const char* path, const char* mode);

// The output of a conversion, which appears whole or not at all. When the output path names a
// regular file, or nothing yet, the conversion goes to a new file in the same folder, named
// ".<output's name>.map220-<random part>" and made with exclusive creation, which takes the
// target's place by a rename once it is written and closed. An existing target's permission bits
// go to the new file; a symbolic link stays and the file it leads to is the target. Any other
// output (a device, a pipe, a console, one of the tool's own standard streams), or one in whose
// folder no new file can be made, is written in place, as a plain open for writing does.
constexpr std::size_t output_path_size = 4096;
struct output_file {
  std::FILE* file;
  int replaces;  // 1: file is the new file, which takes the target's place once whole
  char target[output_path_size];  // the path the new file is renamed to, when replaces
};

// Why a call on a file failed: errno, which every platform's C runtime sets, or, on Windows, the
// system's error code (GetLastError) of a failed call of the system, kept as its negative so that
// both fit one int.
using failure_reason = int;

// Writes the reason as text, UTF-8, without a line end, into text (size bytes, at least 1).
void describe_failure(failure_reason reason, char* text, std::size_t size);

// Opens the output for the conversion at path (UTF-8 on Windows). Returns 0, with *reason set,
// when nothing can be opened for writing there; the path is then left as it was. While a new file
// is open, an interrupt (SIGINT, SIGTERM, SIGHUP, SIGXFSZ; Ctrl-C, Ctrl-Break or the console's
// close on Windows) removes it before the process ends by that signal or event as it would have
// without the tool's handler; a signal the process ignores stays ignored.
int open_output_file(output_file* output, const char* path, failure_reason* reason);

enum output_outcome { output_complete, output_not_written, output_not_replaced };

// Closes the output. When written is 1 and the close succeeds, a new file takes the target's
// place, and output_complete says that the path holds the whole conversion. Otherwise the new
// file is removed and the target is left as it was: output_not_written when the pass did not
// write everything (written 0) or the close failed (*reason set), output_not_replaced when the
// rename failed (*reason set). An output written in place keeps the bytes it got.
output_outcome close_output_file(output_file* output, int written, failure_reason* reason);

// 1 when path names an existing file that is the open file itself, by identity: the same path,
// another spelling of it (another letter case or a short name on Windows), a hard link or a
// symbolic link. Always 0 when the open file is not a regular file on a disk.
int is_same_file(std::FILE* file, const char* path);

// The stream's byte position, or -1 when it cannot seek (a pipe, a terminal or console).
long long stream_offset(std::FILE* file);

// Moves the stream to offset. Returns 0 when it cannot.
int seek_stream(std::FILE* file, long long offset);

// Writes text, whose paths are UTF-8 on Windows, to stdout or stderr as a console program of the
// platform writes it. A Windows console shows every character whatever its code page; a
// redirected stream gets the bytes, each line feed as CR LF on Windows (the C runtime's text
// mode). A failed write is not reported: the console is the tool's only channel.
void write_console_text(std::FILE* stream, const char* text);

// The processors the tool may run on, at least 1.
int processor_count();

// A thread that runs task(context) and returns; start_thread gives null when the platform gives
// no thread, and join_thread waits for the task to return and frees what start_thread took.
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

#ifdef _WIN32
// The command line that wmain receives in UTF-16, as UTF-8 in one block allocated once for the
// life of the process, with a null pointer after the last argument. Null when memory is short. A
// lone surrogate in a name becomes U+FFFD, so such a file cannot be named.
char** utf8_arguments(int argc, wchar_t** argv);
#endif
