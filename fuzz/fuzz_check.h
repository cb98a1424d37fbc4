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

// 1 when text has the form of a number text: an integer ("0", "-16", never "-0" or a leading
// zero), a number with exactly three decimals ("0.062", "-0.000"), or "nan", "inf", "-inf".
inline int is_number_text(std::string_view text) {
  if (text == "nan" || text == "inf" || text == "-inf") {
    return 1;
  }
  std::size_t i = text.starts_with('-') ? 1 : 0;
  std::size_t digits_begin = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    ++i;
  }
  std::size_t digits = i - digits_begin;
  if (digits == 0 || (digits > 1 && text[digits_begin] == '0')) {
    return 0;
  }
  if (i == text.size()) {
    return text != "-0";
  }
  if (text.size() - i != 4 || text[i] != '.') {
    return 0;
  }
  for (++i; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') {
      return 0;
    }
  }
  return 1;
}
