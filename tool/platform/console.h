// The console: the texts the tool writes on stdout and stderr, which hold paths, and on Windows
// the command line, whose paths the tool carries as UTF-8. One header for every platform;
// console_posix.cpp and console_windows.cpp hold what each does.
#pragma once

#include <cstdio>

// Writes text, whose paths are UTF-8 on Windows, to stdout or stderr as a console program of the
// platform writes it. A Windows console shows every character whatever its code page; a
// redirected stream gets the bytes, each line feed as CR LF on Windows (the C runtime's text
// mode). A failed write is not reported: the console is the tool's only channel.
void write_console_text(std::FILE* stream, const char* text);

// 1 when the stream is a terminal (on Windows a console) that a person reads, where a line that
// shows progress may be written over and over.
int is_terminal(std::FILE* stream);

#ifdef _WIN32
// The command line that wmain receives in UTF-16, as UTF-8 in one block allocated once for the
// life of the process, with a null pointer after the last argument. Null when memory is short. A
// lone surrogate in a name becomes U+FFFD, so such a file cannot be named.
char** utf8_arguments(int argc, wchar_t** argv);

// The files that a path with "*" or "?" in its last name matches, as cmd leaves such a path to the
// program: their paths (the pattern's folder part and each name), sorted by name with letter case
// ignored, in one block allocated once for the life of the process, with a null pointer after the
// last; *count says how many. Folders are not matched. Null, with *count 0, when nothing matches
// or memory is short, and for a path without a wildcard: the caller takes the path as it is.
char** expand_wildcard(const char* pattern, int* count);
#endif
