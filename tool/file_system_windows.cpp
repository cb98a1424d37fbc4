// The platform on Windows: the tool carries paths as UTF-8 and hands them to the wide (UTF-16)
// functions, so that any file name works whatever the ANSI code page.
#include "file_system.h"

#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>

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
    return nullptr;
  }
  return _wfopen(wide_path, wide_mode);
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
  CONDITION_VARIABLE signal;
};

thread_lock* create_lock() {
  thread_lock* lock = static_cast<thread_lock*>(std::malloc(sizeof(thread_lock)));
  if (lock == nullptr) {
    return nullptr;
  }
  InitializeSRWLock(&lock->lock);
  InitializeConditionVariable(&lock->signal);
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

void wait_for_signal(thread_lock* lock) {
  (void)SleepConditionVariableSRW(&lock->signal, &lock->lock, INFINITE, 0);
}

void signal_waiters(thread_lock* lock) {
  WakeAllConditionVariable(&lock->signal);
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
