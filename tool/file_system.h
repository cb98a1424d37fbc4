// What the tool needs of the file system, the same on every platform: opening a map file by its
// path as given on the command line (UTF-8 on Windows), telling whether two names are one file,
// and the position of a stream.
#pragma once

#include <cstdio>

// Opens path in binary mode ("rb" or "wb"): line ends are the tool's own business.
std::FILE* open_map_file(const char* path, const char* mode);

// 1 when path names an existing file that is the open file itself, by identity: the same path,
// another spelling of it, a hard link or a symbolic link.
int is_same_file(std::FILE* file, const char* path);

// The stream's byte position, or -1 when it cannot seek (a pipe, a terminal).
long long stream_offset(std::FILE* file);

// Moves the stream to offset. Returns 0 when it cannot.
int seek_stream(std::FILE* file, long long offset);
