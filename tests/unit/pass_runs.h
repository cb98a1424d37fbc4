// The pass run in memory, as the tests of its parts run it: a map's text in, its conversion out.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "map_pass.h"

// The whole pass over map with the given threads (no workers: line by line); *result, when
// given, gets what the pass returned. The pass and its first read must complete.
inline std::string convert_with(const std::string& map, pass_threads threads,
                                const convert_options& options = {},
                                pass_result* result = nullptr) {
  std::FILE* input =
      map.empty() ? std::tmpfile() : fmemopen(const_cast<char*>(map.data()), map.size(), "rb");
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* output = open_memstream(&data, &size);
  map_input head;
  EXPECT_EQ(pass_completed, begin_map_input(&head, input).status);
  pass_result converted = convert_map_lines_with(&head, output, threads, options);
  EXPECT_EQ(pass_completed, converted.status);
  if (result != nullptr) {
    *result = converted;
  }
  end_map_input(&head);
  std::fclose(input);
  std::fclose(output);
  std::string text(data, size);
  std::free(data);
  return text;
}
