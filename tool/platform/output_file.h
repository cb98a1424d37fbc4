// The output of a conversion, which appears whole or not at all. When the output path names a
// regular file, or nothing yet, the conversion goes to a new file in the same folder, named
// ".<output's name>.map220-<random part>" and made with exclusive creation, which takes the
// target's place by a rename once it is written and closed. An existing target's permission bits
// (on Windows its attributes) go to the new file; a symbolic link stays and the file it leads to
// is the target. Any other output (a device, a pipe, a console, one of the tool's own standard
// streams), or one in whose folder no new file can be made, is written in place, as a plain open
// for writing does.
//
// output_file.cpp holds what every platform does the same: the new file's name, the tries of
// names, and the order of close, rename and removal. Each platform gives the few steps below that
// it does its own way (output_file_posix.cpp, output_file_windows.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "file_system.h"

#ifndef _WIN32
#include <sys/types.h>
#endif

constexpr std::size_t output_path_size = 4096;
struct output_file {
  std::FILE* file;
  int replaces;   // 1: file is the new file, which takes the target's place once whole
  int new_file;   // the platform's number of the new file, when replaces (create_exclusive)
  int releasing;  // 1: a thread lets the old output's pages go (start_releasing_old_output)
  char target[output_path_size];  // the path the new file is renamed to, when replaces
};

// The most new files the process has open at a time: a batch of maps converts several at once,
// each into a new file, and writes a report beside them. An output opened when as many are open
// already is written in place.
constexpr int max_new_files = 32;

// Opens the output for the conversion at path (UTF-8 on Windows). Returns 0, with *reason set,
// when nothing can be opened for writing there; the path is then left as it was. While a new file
// is open, an interrupt (SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ, SIGBUS; Ctrl-C, Ctrl-Break or
// the console's close on Windows) removes it before the process ends by that signal or event as
// it would have without the tool's handler; a signal the process ignores stays ignored. Once
// interrupted, no thread makes a new file or puts one in its target's place.
int open_output_file(output_file* output, const char* path, failure_reason* reason);

// Opens the output on one of the tool's own streams (stdout, for the output path "-"), written in
// place in binary mode (open_standard_stream). Returns 0, with *reason set, when its mode cannot
// be switched.
int open_output_stream(output_file* output, std::FILE* stream, failure_reason* reason);

enum output_outcome { output_complete, output_not_written, output_not_replaced };

// Closes the output. When written is 1 and the close succeeds, a new file takes the target's
// place, and output_complete says that the path holds the whole conversion. Otherwise the new
// file is removed and the target is left as it was: output_not_written when the pass did not
// write everything (written 0) or the close failed (*reason set), output_not_replaced when the
// rename failed (*reason set). An output written in place keeps the bytes it got.
output_outcome close_output_file(output_file* output, int written, failure_reason* reason);

// The platform's steps. The process has at most max_new_files new files at a time, each of which
// the platform keeps in mind under its number from its creation to its rename or removal, so that
// an interrupt can remove every one. Each is made, renamed and removed on one thread, any one.

// What the new file takes over from the output it replaces.
struct replaced_output {
#ifdef _WIN32
  unsigned long attributes;  // the FILE_ATTRIBUTE_ flags it is made with
#else
  int exists;  // 0: the output path names no file yet
  mode_t mode;
  uid_t owner;
  gid_t group;
#endif
};

// Sets target (output_path_size bytes, UTF-8 on Windows) to the file that the output path leads
// to: the path itself or, through symbolic links, the file that they lead to, or the name where a
// link that leads nowhere would make one; *replaced gets what the new file takes over. Returns 0
// when the output is to be written in place: a folder, a device, a pipe, one of the tool's own
// standard streams, or a path that cannot be followed or does not fit.
int find_replaced_output(const char* path, char* target, replaced_output* replaced);

// The length of the folder part of path, up to and including its last "/" (on Windows its last
// "\" or "/", or the ":" after a drive letter, as in "C:out.map"); 0 for a bare name.
std::size_t folder_length(const char* path);

// The start of the series of random parts in new files' names: no two runs of the tool start at
// the same number.
std::uint64_t name_seed();

// From now on an interrupt removes the new files, whenever there are any, before the process ends
// by it; a signal the process ignores stays ignored. The first call, on any thread, sets that up;
// the others find it done.
void catch_interrupts();

// 1 once an interrupt has come: the handler is removing the new files, and the process ends.
int interrupt_taken();

// Makes the new file at path with exclusive creation and what replaced says, and returns it open
// for writing in binary mode, *new_file set to its number. Returns null when no new file is left
// there: with *name_taken 1 when a file of that name exists already, so that another name may be
// tried, and 0 also when max_new_files are open already or an interrupt has come.
std::FILE* create_exclusive(const char* path, const replaced_output& replaced, int* name_taken,
                            int* new_file);

// While the new file is written, the file it will replace has its cached pages let go on a thread
// of its own, when there are processors to spare: the rename would else free them itself, at the
// end, as removing a file's last link does (about 15 ms for 100 MB). Its bytes stay as they are.
// start_releasing_old_output returns 1 when it started that thread, which one output at a time
// may have; finish_releasing_old_output, called by that output before its new file is closed,
// waits for it. Nothing on Windows.
int start_releasing_old_output(const char* target);
void finish_releasing_old_output();

// Renames the closed new file of that number over target, which it replaces whole. Returns 0,
// with *reason set, when the rename fails or an interrupt has come; the new file is then still
// there.
int replace_with_new_file(int new_file, const char* target, failure_reason* reason);

// Removes the closed new file of that number.
void remove_new_file(int new_file);
