// What the Windows sources of the platform share: the tool carries paths as UTF-8 and hands them
// to the wide (UTF-16) functions, so that any file name works whatever the ANSI code page; and
// the system's handle behind a C stream.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>

#include <cstdio>

// The longest path the wide functions take, in UTF-16 units with its terminating zero.
constexpr int max_wide_path = 32768;

// Converts zero-terminated UTF-8 into wide, which holds capacity units. Returns 0 when text is
// not valid UTF-8 or does not fit.
inline int widen(const char* text, wchar_t* wide, int capacity) {
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide, capacity) > 0;
}

// The C runtime hands out the handle as an integer, which the API takes back as a pointer.
inline HANDLE handle_of(std::FILE* file) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
}

// 1 for a file on a disk, 0 for a console, a pipe, a device such as NUL, or no handle.
inline int is_disk_file(HANDLE handle) {
  return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK;
}
