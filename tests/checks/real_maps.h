// A real map for the tests that run over them: in tests/fixtures/real (REAL_MAP_DIR), or in the
// shared map folder beside the checkout (SHARED_MAP_DIR), which not every machine has.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <ostream>
#include <string>

struct real_map {
  const char* folder;
  const char* name;
};

inline std::string map_path(const real_map& map) {
  return std::string(map.folder) + "/" + map.name;
}

inline void PrintTo(const real_map& map, std::ostream* out) {
  *out << map.name;
}

// The test's name: the map's path without its extension, "shared_" before the shared
// folder's, every byte that is no letter or digit an underscore.
inline std::string test_name(const testing::TestParamInfo<real_map>& info) {
  std::string name = std::string(info.param.folder) == REAL_MAP_DIR ? "" : "shared_";
  name += std::filesystem::path(info.param.name).replace_extension().string();
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) {
      c = '_';
    }
  }
  return name;
}
