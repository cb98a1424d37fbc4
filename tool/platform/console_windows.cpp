// The console on Windows: texts go to a console as UTF-16, so that every character shows
// whatever the console's code page, and the command line arrives as UTF-16 and goes on as UTF-8.
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "console.h"
#include "windows_paths.h"

namespace {

// UTF-16 units handed to the console in one write; n UTF-8 bytes never give more than n units.
constexpr int console_chunk_size = 1024;

int is_utf8_continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u;
}

// The names that a wildcard matches, gathered: each name's UTF-8 bytes with its terminating zero,
// one after the other, in a block that grows by doubling.
struct found_names {
  char* text;
  std::size_t used;
  std::size_t size;
  int count;
};

int add_found_name(found_names* names, const char* folder, std::size_t folder_length,
                   const wchar_t* name) {
  int bytes = WideCharToMultiByte(CP_UTF8, 0, name, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) {
    return 1;  // a name UTF-8 cannot carry (a lone surrogate) cannot be opened by the tool
  }
  std::size_t needed = folder_length + static_cast<std::size_t>(bytes);
  if (names->used + needed > names->size) {
    std::size_t size =
        names->size * 2 > names->used + needed ? names->size * 2 : names->used + needed + 4096;
    char* text = static_cast<char*>(std::realloc(names->text, size));
    if (text == nullptr) {
      return 0;
    }
    names->text = text;
    names->size = size;
  }
  std::memcpy(names->text + names->used, folder, folder_length);
  (void)WideCharToMultiByte(CP_UTF8, 0, name, -1, names->text + names->used + folder_length, bytes,
                            nullptr, nullptr);
  names->used += needed;
  ++names->count;
  return 1;
}

// The order of names as cmd's dir shows them: letter case ignored, then the bytes.
std::size_t pointer_bytes_of(int count) {
  return (static_cast<std::size_t>(count) + 1) * sizeof(char*);
}

int compare_names(const void* first, const void* second) {
  const char* a = *static_cast<const char* const*>(first);
  const char* b = *static_cast<const char* const*>(second);
  int order = _stricmp(a, b);
  return order != 0 ? order : std::strcmp(a, b);
}

// 1 when name matches pattern, "*" any run of characters and "?" any one, letters in either case.
// FindFirstFileW also matches a file by its short 8.3 name, so that "*.map" finds "x.mapx" by
// "X~1.MAP": each name it finds is matched again by its own long name.
int matches_pattern(const wchar_t* pattern, const wchar_t* name) {
  const wchar_t* star = nullptr;  // the last "*" seen, and where its run of characters ends
  const wchar_t* after_star = nullptr;
  while (*name != L'\0') {
    if (*pattern == L'*') {
      star = pattern++;
      after_star = name;
    } else if (*pattern == L'?' || std::towupper(static_cast<wint_t>(*pattern)) ==
                                       std::towupper(static_cast<wint_t>(*name))) {
      ++pattern;
      ++name;
    } else if (star != nullptr) {
      pattern = star + 1;  // the "*" takes one character more
      name = ++after_star;
    } else {
      return 0;
    }
  }
  while (*pattern == L'*') {
    ++pattern;
  }
  return *pattern == L'\0';
}

}  // namespace

int is_terminal(std::FILE* stream) {
  HANDLE handle = handle_of(stream);
  DWORD console_mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_CHAR &&
         GetConsoleMode(handle, &console_mode);
}

char** expand_wildcard(const char* pattern, int* count) {
  *count = 0;
  std::size_t folder_length = 0;
  int wildcard = 0;
  for (std::size_t i = 0; pattern[i] != '\0'; ++i) {
    if (pattern[i] == '\\' || pattern[i] == '/' || (i == 1 && pattern[1] == ':')) {
      folder_length = i + 1;
      wildcard = 0;  // a wildcard in a folder's name matches nothing here
    } else if (pattern[i] == '*' || pattern[i] == '?') {
      wildcard = 1;
    }
  }
  wchar_t wide[max_wide_path];
  wchar_t last_name[max_wide_path];
  if (!wildcard || !widen(pattern, wide, max_wide_path) ||
      !widen(pattern + folder_length, last_name, max_wide_path)) {
    return nullptr;
  }
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(wide, &found);
  if (search == INVALID_HANDLE_VALUE) {
    return nullptr;
  }
  found_names names{nullptr, 0, 0, 0};
  int complete = 1;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
        matches_pattern(last_name, found.cFileName)) {
      complete = add_found_name(&names, pattern, folder_length, found.cFileName);
    }
  } while (complete && FindNextFileW(search, &found));
  (void)FindClose(search);
  char** paths = nullptr;
  if (complete && names.count > 0) {
    paths = static_cast<char**>(std::malloc(pointer_bytes_of(names.count) + names.used));
  }
  if (paths != nullptr) {
    char* text = reinterpret_cast<char*>(paths) + pointer_bytes_of(names.count);
    std::memcpy(text, names.text, names.used);
    for (int i = 0; i < names.count; ++i) {
      paths[i] = text;
      text += std::strlen(text) + 1;
    }
    paths[names.count] = nullptr;
    std::qsort(paths, static_cast<std::size_t>(names.count), sizeof(char*), compare_names);
    *count = names.count;
  }
  std::free(names.text);
  return paths;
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
