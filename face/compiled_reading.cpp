// A face text read as compilers read it: every number in double precision, as strtod reads it,
// with its text beside it.
#include <charconv>

#include "whole_numbers.h"

namespace {

int is_blank(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

struct text_scan {
  const char* p;
  const char* end;
};

void skip_blanks(text_scan* scan) {
  while (scan->p < scan->end && is_blank(*scan->p)) {
    ++scan->p;
  }
}

int read_mark(text_scan* scan, char mark) {
  skip_blanks(scan);
  if (scan->p == scan->end || *scan->p != mark) {
    return 0;
  }
  ++scan->p;
  return 1;
}

// One number, as strtod reads its decimal forms; from_chars takes no "+", which strtod allows.
int read_value(text_scan* scan, double* value, std::string_view* text) {
  skip_blanks(scan);
  const char* start = scan->p;
  const char* p = start;
  if (p < scan->end && *p == '+') {
    ++p;
    if (p < scan->end && (*p == '-' || *p == '+')) {
      return 0;
    }
  }
  std::from_chars_result read = std::from_chars(p, scan->end, *value);
  if (read.ec != std::errc()) {
    return 0;  // out of range too: from_chars then gives no value
  }
  *text = std::string_view(start, static_cast<std::size_t>(read.ptr - start));
  scan->p = read.ptr;
  return 1;
}

int read_values(text_scan* scan, std::size_t place, std::size_t count, face_numbers* numbers,
                std::string_view* texts) {
  for (std::size_t i = place; i < place + count; ++i) {
    if (!read_value(scan, &numbers->value[i], &texts[i])) {
      return 0;
    }
  }
  return 1;
}

// "[ x y z offset ]" at place.
int read_axis(text_scan* scan, std::size_t place, face_numbers* numbers, std::string_view* texts) {
  return read_mark(scan, '[') && read_values(scan, place, 4, numbers, texts) &&
         read_mark(scan, ']');
}

}  // namespace

int read_compiled_face(std::string_view face_text, int is_valve, int points_only,
                       face_numbers* numbers, std::string_view* texts) {
  text_scan scan{face_text.data(), face_text.data() + face_text.size()};
  for (std::size_t point = 0; point < 9; point += 3) {
    if (!(read_mark(&scan, '(') && read_values(&scan, point, 3, numbers, texts) &&
          read_mark(&scan, ')'))) {
      return 0;
    }
  }
  if (points_only) {
    return 1;
  }
  skip_blanks(&scan);
  const char* name = scan.p;
  while (scan.p < scan.end && !is_blank(*scan.p)) {
    ++scan.p;
  }
  if (scan.p == name) {
    return 0;
  }
  if (is_valve) {
    return read_axis(&scan, u_axis_place, numbers, texts) &&
           read_axis(&scan, v_axis_place, numbers, texts) &&
           read_values(&scan, rotation_place, 3, numbers, texts);
  }
  return read_values(&scan, xoff_place, 1, numbers, texts) &&
         read_values(&scan, yoff_place, 1, numbers, texts) &&
         read_values(&scan, rotation_place, 3, numbers, texts);
}
