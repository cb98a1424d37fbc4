// The output's replacement on Windows: the file a symbolic link leads to found by the system, the
// new file made with the old one's attributes, a rename that waits out another program's brief
// open of the target, and the console's events that remove the new file.
#include <fcntl.h>

#include <cstdint>

#include "output_file.h"
#include "windows_paths.h"

namespace {

// The new files of the process, for the console's handler, which runs on a thread of its own
// while the tool goes on: each one's path, set while its number is claimed and before the file is
// made, and its state. A file is being made (file_opening) only between the creator's look at
// interrupted and the end of its creation.
enum new_file_state : LONG { file_number_free, file_number_claimed, file_opening, file_made };
wchar_t temporary_paths[max_new_files][max_wide_path];
volatile LONG temporary_states[max_new_files];

// Set by the handler before it looks at the states, and never cleared: from then on no new file
// is made and none is renamed. A creator marks its number file_opening before it looks here, and
// the handler sets this before it looks at the states, so that one of the two sees the other: the
// creator gives up, or the handler waits for the creation and removes the file. The tool's threads
// go on while the handler runs, and so would else make files that outlast the process.
volatile LONG interrupted;

// Claims a free number for a new file. Returns -1 when every one is taken.
int claim_new_file() {
  for (int number = 0; number < max_new_files; ++number) {
    if (InterlockedCompareExchange(&temporary_states[number], file_number_claimed,
                                   file_number_free) == file_number_free) {
      return number;
    }
  }
  return -1;
}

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
  (void)InterlockedExchange(&interrupted, 1);
  for (int number = 0; number < max_new_files; ++number) {
    // A creation on another thread is waited out: it is brief.
    LONG state = InterlockedCompareExchange(&temporary_states[number], 0, 0);
    while (state == file_opening) {
      Sleep(0);
      state = InterlockedCompareExchange(&temporary_states[number], 0, 0);
    }
    if (state == file_made) {
      (void)DeleteFileW(temporary_paths[number]);
    }
  }
  return FALSE;
}

// Renames the new file over target. A target that another program holds open, if only for a
// moment (another run of the tool that has just renamed its own file there, a virus scanner),
// refuses the rename; it is tried again for a while. Returns 0, with the system's error code set,
// when the rename fails for good.
int move_over(const wchar_t* temporary_path, const wchar_t* target) {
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

int find_replaced_output(const char* path, char* target, replaced_output* replaced) {
  wchar_t wide_target[max_wide_path];
  if (!widen(path, wide_target, max_wide_path)) {
    return 0;
  }
  replaced->attributes = FILE_ATTRIBUTE_NORMAL;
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
      replaced->attributes = found & kept_attributes;
    }
  }
  // A name that UTF-8 cannot carry whole (a lone surrogate) is written in place instead.
  int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide_target, -1, target,
                                  static_cast<int>(output_path_size), nullptr, nullptr);
  return bytes > 0;
}

std::size_t folder_length(const char* path) {
  std::size_t folder = 0;
  for (std::size_t i = 0; path[i] != '\0'; ++i) {
    if (path[i] == '\\' || path[i] == '/' || (i == 1 && path[1] == ':')) {
      folder = i + 1;
    }
  }
  return folder;
}

std::uint64_t name_seed() {
  LARGE_INTEGER counter;
  (void)QueryPerformanceCounter(&counter);
  return (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32) ^
         static_cast<std::uint64_t>(counter.QuadPart) ^ GetTickCount64();
}

namespace {

BOOL CALLBACK install_handler(PINIT_ONCE, PVOID, PVOID*) {
  (void)SetConsoleCtrlHandler(remove_on_interrupt, TRUE);
  return TRUE;
}

}  // namespace

// Once: each call would add the handler to the system's list again.
void catch_interrupts() {
  static INIT_ONCE installed = INIT_ONCE_STATIC_INIT;
  (void)InitOnceExecuteOnce(&installed, install_handler, nullptr, nullptr);
}

int interrupt_taken() {
  return InterlockedCompareExchange(&interrupted, 0, 0) != 0;
}

// The new file shares deletion, so that the console's handler can remove it while it is open.
std::FILE* create_exclusive(const char* path, const replaced_output& replaced, int* name_taken,
                            int* new_file) {
  *name_taken = 0;
  int number = claim_new_file();
  if (number < 0) {
    return nullptr;
  }
  *new_file = number;
  // The handler does not read a claimed number's path while it changes.
  wchar_t* temporary_path = temporary_paths[number];
  HANDLE handle = INVALID_HANDLE_VALUE;
  if (widen(path, temporary_path, max_wide_path)) {
    (void)InterlockedExchange(&temporary_states[number], file_opening);
    if (interrupt_taken()) {
      (void)InterlockedExchange(&temporary_states[number], file_number_free);
      return nullptr;
    }
    handle = CreateFileW(temporary_path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                         nullptr, CREATE_NEW, replaced.attributes, nullptr);
  }
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    *name_taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
    (void)InterlockedExchange(&temporary_states[number], file_number_free);
    return nullptr;
  }
  (void)InterlockedExchange(&temporary_states[number], file_made);
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the runtime takes the handle as an integer
  int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (descriptor == -1) {
    (void)CloseHandle(handle);
    remove_new_file(number);
    return nullptr;
  }
  std::FILE* file = _fdopen(descriptor, "wb");
  if (file == nullptr) {
    (void)_close(descriptor);
    remove_new_file(number);
  }
  return file;
}

// The system frees a replaced file's cached pages as it must.
int start_releasing_old_output(const char*) {
  return 0;
}
void finish_releasing_old_output() {}

int replace_with_new_file(int new_file, const char* target, failure_reason* reason) {
  // Once interrupted, the process ends with the old outputs where they are.
  if (interrupt_taken()) {
    *reason = -static_cast<failure_reason>(ERROR_OPERATION_ABORTED);
    return 0;
  }
  wchar_t wide_target[max_wide_path];
  if (!widen(target, wide_target, max_wide_path) ||
      !move_over(temporary_paths[new_file], wide_target)) {
    *reason = system_failure();
    return 0;
  }
  (void)InterlockedExchange(&temporary_states[new_file], file_number_free);
  return 1;
}

void remove_new_file(int new_file) {
  (void)DeleteFileW(temporary_paths[new_file]);
  (void)InterlockedExchange(&temporary_states[new_file], file_number_free);
}
