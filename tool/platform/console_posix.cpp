// The console on POSIX systems: texts are bytes, handed on unchanged.
#include <unistd.h>

#include "console.h"

void write_console_text(std::FILE* stream, const char* text) {
  (void)std::fputs(text, stream);
}

int is_terminal(std::FILE* stream) {
  return isatty(fileno(stream));
}
