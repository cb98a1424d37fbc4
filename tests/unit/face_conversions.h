// The two conversions of a face text, as strings, for the face tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "face_line.h"

// The line a conversion writes for face_text; it must be zero-terminated after its length.
inline std::string converted(std::size_t (*conversion)(std::string_view, char*),
                             std::string_view face_text) {
  char out[output_buffer_size];
  std::size_t length = conversion(face_text, out);
  EXPECT_EQ('\0', out[length]);
  return std::string(out, length);
}

inline std::string to_valve(std::string_view face_text) {
  return converted(standard_face_to_valve, face_text);
}

inline std::string to_standard(std::string_view face_text) {
  return converted(valve_face_to_standard, face_text);
}
