// The console on Windows: texts go to a console as UTF-16, so that every character shows
// whatever the console's code page, and the command line arrives as UTF-16 and goes on as UTF-8.
#include <cstdlib>
#include <cstring>

#include "console.h"
#include "windows_paths.h"

namespace {

// UTF-16 units handed to the console in one write; n UTF-8 bytes never give more than n units.
constexpr int console_chunk_size = 1024;

int is_utf8_continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u;
}

}  // namespace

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
