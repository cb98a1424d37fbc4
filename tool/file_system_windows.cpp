// The platform on Windows: the tool carries paths as UTF-8 and hands them to the wide (UTF-16)
// functions, so that any file name works whatever the ANSI code page.
#include "file_system.h"

#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The longest path the wide functions take, in UTF-16 units with its terminating zero.
constexpr int max_wide_path = 32768;
// UTF-16 units handed to the console in one write; n UTF-8 bytes never give more than n units.
constexpr int console_chunk_size = 1024;

// Converts zero-terminated UTF-8 into wide, which holds capacity units. Returns 0 when text is
// not valid UTF-8 or does not fit.
int widen(const char* text, wchar_t* wide, int capacity) {
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide, capacity) > 0;
}

// The C runtime hands out the handle as an integer, which the API takes back as a pointer.
HANDLE handle_of(std::FILE* file) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
}

int is_disk_file(HANDLE handle) {
  return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK;
}

int is_utf8_continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u;
}

}  // namespace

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

namespace {

// The one new file of the process, for the console's handler, which runs on a thread of its own
// while the tool goes on: its path, set before the file is made, and whether it exists now.
wchar_t temporary_path[max_wide_path];
volatile LONG temporary_made = 0;

// The output's name in the new file's name is cut to this many UTF-16 units, so that the whole
// name stays within the 255 a folder entry may have.
constexpr int max_name_in_temporary = 200;
constexpr wchar_t temporary_marker[] = L".map220-";
constexpr int random_length = 6;
constexpr int max_name_tries = 100;
// What an existing output's attributes hand on to the new file; a read-only output is refused
// by the rename as by an open for writing.
constexpr DWORD kept_attributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// How long, in milliseconds, a rename refused by another program's open of the target is tried
// again, and the longest pause between two tries.
constexpr DWORD max_rename_wait = 2000;
constexpr DWORD max_rename_pause = 100;

failure_reason system_failure() {
  return -static_cast<failure_reason>(GetLastError());
}

// Ctrl-C, Ctrl-Break, the console's close, a log-off or a shutdown: the new file goes (at once
// when it is closed, else when the process ends and its handle closes), and the next handler,
// the system's, ends the process as it would have without this one.
BOOL WINAPI remove_on_interrupt(DWORD event) {
  (void)event;
  if (InterlockedCompareExchange(&temporary_made, 0, 0) != 0) {
    (void)DeleteFileW(temporary_path);
  }
  return FALSE;
}

void remove_temporary() {
  (void)DeleteFileW(temporary_path);
  (void)InterlockedExchange(&temporary_made, 0);
}

// The length of the folder part of path, up to and including its last "\" or "/".
int folder_length(const wchar_t* path) {
  int folder = 0;
  for (int i = 0; path[i] != L'\0'; ++i) {
    if (path[i] == L'\\' || path[i] == L'/' || (i == 1 && path[1] == L':')) {
      folder = i + 1;
    }
  }
  return folder;
}

void pick_random_part(wchar_t* part, std::uint64_t* state) {
  static constexpr wchar_t letters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  // splitmix64
  *state += 0x9E3779B97F4A7C15u;
  std::uint64_t bits = *state;
  bits = (bits ^ (bits >> 30)) * 0xBF58476D1CE4E5B9u;
  bits = (bits ^ (bits >> 27)) * 0x94D049BB133111EBu;
  bits ^= bits >> 31;
  for (int i = 0; i < random_length; ++i) {
    part[i] = letters[bits % (sizeof letters / sizeof letters[0] - 1)];
    bits /= sizeof letters / sizeof letters[0] - 1;
  }
}

// Makes the new file beside target, "<folder>\.<name>.map220-<random part>", with exclusive
// creation. It shares deletion, so that the console's handler can remove it while it is open.
// Letters only in one case: the names of a folder are one in any case.
HANDLE make_temporary(const wchar_t* target, DWORD attributes) {
  int folder = folder_length(target);
  int name = static_cast<int>(wcslen(target + folder));
  if (name > max_name_in_temporary) {
    name = max_name_in_temporary;
    if (IS_HIGH_SURROGATE(target[folder + name - 1])) {
      --name;  // not half a character
    }
  }
  constexpr int marker_length = sizeof temporary_marker / sizeof temporary_marker[0] - 1;
  int length = folder + 1 + name + marker_length + random_length;
  if (length >= max_wide_path) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return INVALID_HANDLE_VALUE;
  }
  LARGE_INTEGER counter;
  (void)QueryPerformanceCounter(&counter);
  std::uint64_t state = (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32) ^
                        static_cast<std::uint64_t>(counter.QuadPart) ^ GetTickCount64();
  for (int attempt = 0; attempt < max_name_tries; ++attempt) {
    std::memcpy(temporary_path, target, sizeof(wchar_t) * static_cast<std::size_t>(folder));
    temporary_path[folder] = L'.';
    std::memcpy(temporary_path + folder + 1, target + folder,
                sizeof(wchar_t) * static_cast<std::size_t>(name));
    std::memcpy(temporary_path + folder + 1 + name, temporary_marker,
                sizeof(wchar_t) * static_cast<std::size_t>(marker_length));
    pick_random_part(temporary_path + length - random_length, &state);
    temporary_path[length] = L'\0';
    HANDLE handle = CreateFileW(temporary_path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                nullptr, CREATE_NEW, attributes, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      (void)InterlockedExchange(&temporary_made, 1);
      return handle;
    }
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) {
      return INVALID_HANDLE_VALUE;
    }
  }
  return INVALID_HANDLE_VALUE;
}

// Sets target (UTF-8) to the file that the output path names: the path itself, or, for a
// symbolic link, the file it leads to. Fills wide_target with the same. Returns 0 when the output
// is to be written in place; *attributes gets those the new file takes from an existing output.
int find_target(const char* path, output_file* output, wchar_t* wide_target, DWORD* attributes) {
  if (!widen(path, wide_target, max_wide_path)) {
    return 0;
  }
  *attributes = FILE_ATTRIBUTE_NORMAL;
  DWORD found = GetFileAttributesW(wide_target);
  if (found == INVALID_FILE_ATTRIBUTES) {
    if (GetLastError() != ERROR_FILE_NOT_FOUND) {
      return 0;
    }
  } else {
    if ((found & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return 0;
    }
    // Opened for its attributes only, sharing everything, so that no other program's open of
    // the file stands in the way; through a symbolic link, to the file it leads to.
    HANDLE handle = CreateFileW(wide_target, FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      return 0;
    }
    int disk_file = is_disk_file(handle);
    if (disk_file && (found & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      DWORD units = GetFinalPathNameByHandleW(handle, wide_target, max_wide_path,
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
      disk_file = units > 0 && units < static_cast<DWORD>(max_wide_path);
      found = disk_file ? GetFileAttributesW(wide_target) : INVALID_FILE_ATTRIBUTES;
    }
    (void)CloseHandle(handle);  // only looked at
    if (!disk_file || found == INVALID_FILE_ATTRIBUTES) {
      return 0;  // a device (NUL, CON) or a link that leads nowhere found
    }
    if ((found & kept_attributes) != 0) {
      *attributes = found & kept_attributes;
    }
  }
  // A name that UTF-8 cannot carry whole (a lone surrogate) is written in place instead.
  int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide_target, -1, output->target,
                                  static_cast<int>(output_path_size), nullptr, nullptr);
  return bytes > 0;
}

// Renames the new file over target. A target that another program holds open, if only for a
// moment (another run of the tool that has just renamed its own file there, a virus scanner),
// refuses the rename; it is tried again for a while. Returns 0, with the system's error code set,
// when the rename fails for good.
int replace_target(const wchar_t* target) {
  DWORD waited = 0;
  DWORD pause = 1;
  for (;;) {
    if (MoveFileExW(temporary_path, target, MOVEFILE_REPLACE_EXISTING)) {
      return 1;
    }
    DWORD error = GetLastError();
    if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) ||
        waited >= max_rename_wait) {
      return 0;
    }
    DWORD attributes = GetFileAttributesW(target);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
      SetLastError(error);
      return 0;  // refused for good
    }
    Sleep(pause);
    waited += pause;
    pause = pause * 2 < max_rename_pause ? pause * 2 : max_rename_pause;
  }
}

}  // namespace

int open_output_file(output_file* output, const char* path, failure_reason* reason) {
  output->replaces = 0;
  output->target[0] = '\0';
  wchar_t wide_target[max_wide_path];
  DWORD attributes = 0;
  if (find_target(path, output, wide_target, &attributes)) {
    (void)SetConsoleCtrlHandler(remove_on_interrupt, TRUE);
    HANDLE handle = make_temporary(wide_target, attributes);
    if (handle != INVALID_HANDLE_VALUE) {
      // NOLINTNEXTLINE(performance-no-int-to-ptr): the runtime takes the handle as an integer
      int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
      if (descriptor == -1) {
        (void)CloseHandle(handle);
      } else {
        output->file = _fdopen(descriptor, "wb");
        if (output->file != nullptr) {
          output->replaces = 1;
          return 1;
        }
        (void)_close(descriptor);
      }
      remove_temporary();
    }
  }
  output->file = open_map_file(path, "wb");
  if (output->file == nullptr) {
    *reason = errno;
    return 0;
  }
  return 1;
}

output_outcome close_output_file(output_file* output, int written, failure_reason* reason) {
  int closed = std::fclose(output->file) == 0;
  if (written && !closed) {
    *reason = errno;
  }
  output->file = nullptr;
  if (!written || !closed) {
    if (output->replaces) {
      remove_temporary();
    }
    return output_not_written;
  }
  if (!output->replaces) {
    return output_complete;
  }
  wchar_t wide_target[max_wide_path];
  int renamed = widen(output->target, wide_target, max_wide_path) && replace_target(wide_target);
  if (!renamed) {
    *reason = system_failure();
    remove_temporary();
  }
  (void)InterlockedExchange(&temporary_made, 0);
  return renamed ? output_complete : output_not_replaced;
}

// The volume serial number and the file index name one file on its volume, whichever name,
// letter case, short name or hard link reached it.
int is_same_file(std::FILE* file, const char* path) {
  HANDLE open_handle = handle_of(file);
  BY_HANDLE_FILE_INFORMATION open_file;
  if (!is_disk_file(open_handle) || !GetFileInformationByHandle(open_handle, &open_file)) {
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
  int same = is_disk_file(named_handle) && GetFileInformationByHandle(named_handle, &named_file) &&
             open_file.dwVolumeSerialNumber == named_file.dwVolumeSerialNumber &&
             open_file.nFileIndexHigh == named_file.nFileIndexHigh &&
             open_file.nFileIndexLow == named_file.nFileIndexLow;
  (void)CloseHandle(named_handle);  // only looked at
  return same;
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

void write_console_text(std::FILE* stream, const char* text) {
  HANDLE handle = handle_of(stream);
  DWORD console_mode = 0;
  // A redirected stream, or a character device that is no console (NUL), gets the bytes.
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_CHAR ||
      !GetConsoleMode(handle, &console_mode)) {
    (void)std::fputs(text, stream);
    return;
  }
  (void)std::fflush(stream);  // whatever went through the C runtime comes first
  wchar_t wide[console_chunk_size];
  std::size_t rest = std::strlen(text);
  while (rest > 0) {
    std::size_t take = rest < console_chunk_size ? rest : console_chunk_size;
    std::size_t whole = take;
    // Ends the chunk before a character that it would cut, unless the text is not UTF-8 there.
    while (whole < rest && whole > 0 && is_utf8_continuation(text[whole])) {
      --whole;
    }
    if (whole > 0) {
      take = whole;
    }
    int units =
        MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(take), wide, console_chunk_size);
    DWORD written = 0;
    if (units <= 0 || !WriteConsoleW(handle, wide, static_cast<DWORD>(units), &written, nullptr)) {
      return;
    }
    text += take;
    rest -= take;
  }
}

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

void wait_for_signal(thread_lock* lock, int signal) {
  (void)SleepConditionVariableSRW(&lock->signals[signal], &lock->lock, INFINITE, 0);
}

void signal_one(thread_lock* lock, int signal) {
  WakeConditionVariable(&lock->signals[signal]);
}

void signal_all(thread_lock* lock, int signal) {
  WakeAllConditionVariable(&lock->signals[signal]);
}

char** utf8_arguments(int argc, wchar_t** argv) {
  std::size_t pointer_bytes = (static_cast<std::size_t>(argc) + 1) * sizeof(char*);
  std::size_t text_bytes = 0;
  for (int i = 0; i < argc; ++i) {
    int size = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
      return nullptr;
    }
    text_bytes += static_cast<std::size_t>(size);
  }
  char** arguments = static_cast<char**>(std::malloc(pointer_bytes + text_bytes));
  if (arguments == nullptr) {
    return nullptr;
  }
  char* text = reinterpret_cast<char*>(arguments + argc + 1);
  for (int i = 0; i < argc; ++i) {
    int size = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, text, static_cast<int>(text_bytes),
                                   nullptr, nullptr);
    if (size <= 0) {
      std::free(arguments);
      return nullptr;
    }
    arguments[i] = text;
    text += size;
    text_bytes -= static_cast<std::size_t>(size);
  }
  arguments[argc] = nullptr;
  return arguments;
}
