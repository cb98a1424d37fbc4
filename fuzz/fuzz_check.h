// What the fuzz targets share: stopping with a clear message when an invariant breaks, so that
// libFuzzer keeps the input as a crash and the replay fails on it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

// Writes text with every byte outside printable ASCII as \xNN, so that a message shows blanks,
// carriage returns and zero bytes for what they are.
inline void print_text(const char* label, std::string_view text) {
  std::fprintf(stderr, "%s (%zu bytes): \"", label, text.size());
  for (char c : text) {
    unsigned byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f && byte != '"' && byte != '\\') {
      std::fputc(static_cast<int>(byte), stderr);
    } else {
      std::fprintf(stderr, "\\x%02x", byte);
    }
  }
  std::fputs("\"\n", stderr);
}

[[noreturn]] inline void fail_invariant(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

inline void check(bool holds, const char* what) {
  if (!holds) {
    fail_invariant(what);
  }
}
