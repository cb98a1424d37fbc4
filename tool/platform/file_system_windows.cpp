// The map files on Windows: UTF-8 paths through the wide functions, and a file's identity by its
// volume and index.
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>

#include "file_system.h"
#include "windows_paths.h"

std::FILE* open_map_file(const char* path, const char* mode) {
  wchar_t wide_path[max_wide_path];
  wchar_t wide_mode[4];
  if (!widen(path, wide_path, max_wide_path) || !widen(mode, wide_mode, 4)) {
    errno = EILSEQ;
    return nullptr;
  }
  return _wfopen(wide_path, wide_mode);
}

void describe_failure(failure_reason reason, char* text, std::size_t size) {
  text[0] = '\0';
  if (reason >= 0) {
    const char* description = std::strerror(reason);  // the C runtime's English texts, ASCII
    std::size_t length = std::strlen(description);
    length = length < size ? length : size - 1;
    std::memcpy(text, description, length);
    text[length] = '\0';
    return;
  }
  constexpr DWORD message_size = 512;
  wchar_t message[message_size];
  DWORD units = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                               static_cast<DWORD>(-reason), 0, message, message_size, nullptr);
  // The system's texts end with a full stop and a line end, which the tool's line has neither of.
  while (units > 0 && (message[units - 1] == L'\r' || message[units - 1] == L'\n' ||
                       message[units - 1] == L' ' || message[units - 1] == L'.')) {
    --units;
  }
  int bytes = units == 0 ? 0
                         : WideCharToMultiByte(CP_UTF8, 0, message, static_cast<int>(units), text,
                                               static_cast<int>(size - 1), nullptr, nullptr);
  if (bytes <= 0) {
    (void)std::snprintf(text, size, "system error %ld", -static_cast<long>(reason));
    return;
  }
  text[bytes] = '\0';
}

int make_folders(const char* path, failure_reason* reason) {
  wchar_t folder[max_wide_path];
  if (!widen(path, folder, max_wide_path)) {
    *reason = EILSEQ;
    return 0;
  }
  std::size_t length = wcslen(folder);
  // Each folder from the top down, at each separator after a name and at the end; a drive ("C:")
  // or a share's root is there or not.
  for (std::size_t i = 1; i <= length; ++i) {
    wchar_t unit = folder[i];
    if (i < length && ((unit != L'\\' && unit != L'/') || folder[i - 1] == L'\\' ||
                       folder[i - 1] == L'/' || folder[i - 1] == L':')) {
      continue;
    }
    folder[i] = L'\0';
    DWORD found = GetFileAttributesW(folder);
    if (found == INVALID_FILE_ATTRIBUTES) {
      if (!CreateDirectoryW(folder, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        *reason = -static_cast<failure_reason>(GetLastError());
        return 0;
      }
    } else if ((found & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      *reason = ENOTDIR;
      return 0;
    }
    folder[i] = unit;
  }
  return 1;
}

std::FILE* open_standard_stream(std::FILE* stream) {
  if (_setmode(_fileno(stream), _O_BINARY) == -1) {
    return nullptr;
  }
  return stream;
}

namespace {

// The identity of an open file on a disk: its volume serial number and file index. Returns 0 for
// any other handle.
int read_identity(HANDLE handle, BY_HANDLE_FILE_INFORMATION* identity) {
  return is_disk_file(handle) && GetFileInformationByHandle(handle, identity);
}

int is_same_identity(const BY_HANDLE_FILE_INFORMATION& first,
                     const BY_HANDLE_FILE_INFORMATION& second) {
  return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

}  // namespace

int is_same_open_file(std::FILE* first, std::FILE* second) {
  BY_HANDLE_FILE_INFORMATION first_file;
  BY_HANDLE_FILE_INFORMATION second_file;
  return read_identity(handle_of(first), &first_file) &&
         read_identity(handle_of(second), &second_file) &&
         is_same_identity(first_file, second_file);
}

// The volume serial number and the file index name one file on its volume, whichever name,
// letter case, short name or hard link reached it.
int is_same_file(std::FILE* file, const char* path) {
  BY_HANDLE_FILE_INFORMATION open_file;
  if (!read_identity(handle_of(file), &open_file)) {
    return 0;
  }
  wchar_t wide_path[max_wide_path];
  if (!widen(path, wide_path, max_wide_path)) {
    return 0;
  }
  // Asks for the attributes only and shares everything, so that no open of the file blocks it.
  HANDLE named_handle = CreateFileW(wide_path, FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  if (named_handle == INVALID_HANDLE_VALUE) {
    return 0;
  }
  BY_HANDLE_FILE_INFORMATION named_file;
  int same = read_identity(named_handle, &named_file) && is_same_identity(open_file, named_file);
  (void)CloseHandle(named_handle);  // only looked at
  return same;
}

int leads_to_open_file(std::FILE* file, const char* path) {
  return is_same_file(file, path);
}

// The C runtime reports positions on pipes and consoles too, which do not hold them: only a disk
// file counts as seekable.
long long stream_offset(std::FILE* file) {
  if (!is_disk_file(handle_of(file))) {
    return -1;
  }
  long long offset = _ftelli64(file);
  if (offset < 0 || _fseeki64(file, offset, SEEK_SET) != 0) {
    return -1;
  }
  return offset;
}

int seek_stream(std::FILE* file, long long offset) {
  return _fseeki64(file, offset, SEEK_SET) == 0;
}

long long readable_file_size(std::FILE*) {
  return -1;  // a file is read through its stream, as a pipe is
}

long long read_file_at(std::FILE*, long long, char*, std::size_t) {
  errno = ENOSYS;
  return -1;
}

int file_descriptor(std::FILE* file) {
  return _fileno(file);
}

void start_write_out(int) {}

int map_open_file(std::FILE*, std::size_t, mapped_file*) {
  return 0;  // a file is read, as a pipe is
}

void unmap_file(mapped_file*) {}

void release_mapped_bytes(const char*, const char*) {}
