// Runs a fuzz target once over every file of the directories given, without libFuzzer: the
// committed corpus and the inputs that once broke an invariant, replayed by ctest. Files whose
// names begin with "." are not inputs. Exits with 1 when a directory cannot be read or holds no
// input; a broken invariant aborts.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::filesystem::path> inputs_in(const std::filesystem::path& directory,
                                             std::error_code* error) {
  std::vector<std::filesystem::path> paths;
  for (std::filesystem::directory_iterator it(directory, *error), end; !*error && it != end;
       it.increment(*error)) {
    if (it->is_regular_file() && !it->path().filename().string().starts_with('.')) {
      paths.push_back(it->path());
    }
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t replayed = 0;
  for (int i = 1; i < argc; ++i) {
    std::error_code error;
    std::vector<std::filesystem::path> paths = inputs_in(argv[i], &error);
    if (error) {
      std::fprintf(stderr, "cannot read the directory %s: %s\n", argv[i], error.message().c_str());
      return 1;
    }
    for (const std::filesystem::path& path : paths) {
      std::ifstream file(path, std::ios::binary);
      std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                              std::istreambuf_iterator<char>());
      if (!file.good() && !file.eof()) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
      }
      // A copy of exactly the input's size, so that a read past its end is caught; never a null
      // pointer, as libFuzzer hands out none either.
      std::unique_ptr<std::uint8_t[]> input(new std::uint8_t[bytes.size()]);
      std::copy(bytes.begin(), bytes.end(), input.get());
      std::fprintf(stderr, "%s\n", path.c_str());
      LLVMFuzzerTestOneInput(input.get(), bytes.size());
      ++replayed;
    }
  }
  std::printf("%zu inputs replayed\n", replayed);
  return replayed > 0 ? 0 : 1;
}
