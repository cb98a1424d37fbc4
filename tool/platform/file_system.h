// The map files on the platform's file system: opening one by its path as given on the command
// line (UTF-8 on Windows), the reasons of failures, telling whether two names are one file, and
// the position of a stream. One header for every platform; file_system_posix.cpp and
// file_system_windows.cpp hold what each does.
#pragma once

#include <cstddef>
#include <cstdio>

#include "failure_reason.h"

// Opens path in binary mode ("rb" or "wb"): line ends are the tool's own business. On Windows
// the path is UTF-8, and a path that is not valid UTF-8 opens nothing. A failure sets errno.
std::FILE* open_map_file(const char* path, const char* mode);

// Writes the reason as text, UTF-8, without a line end, into text (size bytes, at least 1):
// "No such file or directory".
void describe_failure(failure_reason reason, char* text, std::size_t size);

// Makes the folder at path, and each folder above it that is missing. Returns 1 when path names a
// folder afterwards, else 0 with *reason set: why the first folder missing could not be made, or
// ENOTDIR when path names a file that is no folder.
int make_folders(const char* path, failure_reason* reason);

// 1 when path names an existing file that is the open file itself, by identity: the same path,
// another spelling of it (another letter case or a short name on Windows), a hard link or a
// symbolic link. Always 0 when the open file is not a regular file on a disk.
int is_same_file(std::FILE* file, const char* path);

// 1 when path leads to the open file itself, whatever kind of file it is: "/dev/stdout" for the
// tool's own stdout, a pipe or a terminal included, so that the console texts stay out of a map
// written there. On Windows, where no path but a device name reaches a pipe or a console, the
// same as is_same_file.
int leads_to_open_file(std::FILE* file, const char* path);

// The tool's own stdin or stdout readied to carry a map: in binary mode, so that its bytes pass
// as a file's do (on Windows the C runtime's text mode would turn LF into CR LF and stop reading
// at a byte 26). Returns the stream, or null with errno set when its mode cannot be switched.
std::FILE* open_standard_stream(std::FILE* stream);

// 1 when both open files are one regular file on a disk, by identity: a map read from stdin whose
// stdout is appended to the same file, for example. 0 for pipes, consoles and devices.
int is_same_open_file(std::FILE* first, std::FILE* second);

// The stream's byte position, or -1 when it cannot seek (a pipe, a terminal or console).
long long stream_offset(std::FILE* file);

// Moves the stream to offset. Returns 0 when it cannot.
int seek_stream(std::FILE* file, long long offset);

// The size of the open file when it is a regular file whose bytes read_file_at can read, from
// any thread, without moving the stream; -1 for any other file (a pipe, a terminal or console, a
// device, a file of the system's such as /proc's, whose size says nothing), on Windows, where
// files are read through their stream, and in the browser.
long long readable_file_size(std::FILE* file);

// Up to size bytes of the file from offset into bytes, as many as it holds there; the stream's
// position is left as it is. Returns how many, or -1 when a read failed (errno says why).
long long read_file_at(std::FILE* file, long long offset, char* bytes, std::size_t size);

// The descriptor of the open file, taken on the thread that writes the stream, so that another
// may pass it to start_write_out meanwhile.
int file_descriptor(std::FILE* file);

// Asks the system to start writing the bytes written so far to the file with the descriptor to
// its disk, without waiting for it, as it would once the file is closed and renamed over
// another, so that less of that is left for the end. Does nothing for a file that is not on a
// disk, nor on any system but Linux.
void start_write_out(int descriptor);

// A regular file's bytes where the system maps them for reading, from the file's first byte to
// the size it had when it was mapped, so that they are read without a copy.
struct mapped_file {
  const char* data;
  std::size_t size;
};

// Maps the open file when it is a regular file of more than least_size bytes. Returns 0, with
// nothing to unmap, for any other file (a pipe, a terminal or console, a device, a file of the
// system's such as /proc's, whose size says nothing), when the mapping fails, on Windows, where
// files are read, and in the browser. The stream's position is left as it was. A file shortened
// by another program while it is mapped ends the process by SIGBUS at the first byte read past
// its new end.
int map_open_file(std::FILE* file, std::size_t least_size, mapped_file* mapped);
void unmap_file(mapped_file* mapped);

// Says that the mapped bytes from begin to end are read no more: the process lets go of the
// memory of their pages, from the one that holds begin up to the one that holds end, that one
// not included (the system keeps them in its cache), so that what the process holds stays
// within a few windows of the reader's. Calls on ranges that follow one another so let go of every
// page between. A byte of a page let go can still be read, by any thread: the system maps the page
// again.
void release_mapped_bytes(const char* begin, const char* end);
