// The output's replacement as every platform does it: the new file's name beside the target,
// tried with fresh random parts until one is free, and the close before the rename or removal.
#include "output_file.h"

#include <cerrno>
#include <cstring>

namespace {

// The output's name in the new file's name is cut to this many bytes, so that the whole name
// stays within the 255 bytes (Windows: UTF-16 units) a folder entry may have.
constexpr std::size_t max_name_in_temporary = 200;
constexpr char temporary_marker[] = ".map220-";
constexpr std::size_t marker_length = sizeof temporary_marker - 1;
constexpr std::size_t random_length = 6;
constexpr int max_name_tries = 100;
// A UTF-8 character is at most a lead byte and three of these.
constexpr int max_continuation_bytes = 3;

int is_utf8_continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u;
}

// The bytes of name that the new file's name holds: all of it, or at most max_name_in_temporary
// that end before a character rather than inside one.
std::size_t name_in_temporary(const char* name) {
  std::size_t length = std::strlen(name);
  if (length <= max_name_in_temporary) {
    return length;
  }
  length = max_name_in_temporary;
  for (int back = 0; back < max_continuation_bytes && is_utf8_continuation(name[length]); ++back) {
    --length;
  }
  return is_utf8_continuation(name[length]) ? max_name_in_temporary : length;
}

// One random part of a new file's name: no two runs of the tool pick the same series of names,
// and the exclusive creation settles any that meet. Letters in one case only, since the names of
// a folder are one in any case on Windows, and on macOS and FAT disks as well.
void pick_random_part(char* part, std::uint64_t* state) {
  static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  // splitmix64
  *state += 0x9E3779B97F4A7C15u;
  std::uint64_t bits = *state;
  bits = (bits ^ (bits >> 30)) * 0xBF58476D1CE4E5B9u;
  bits = (bits ^ (bits >> 27)) * 0x94D049BB133111EBu;
  bits ^= bits >> 31;
  for (std::size_t i = 0; i < random_length; ++i) {
    part[i] = letters[bits % (sizeof letters - 1)];
    bits /= sizeof letters - 1;
  }
}

// Makes the new file beside target, "<folder>/.<name>.map220-<random part>". Returns it, or null
// when the output is to be written in place.
std::FILE* make_new_file(const char* target, const replaced_output& replaced, int* new_file) {
  std::size_t folder = folder_length(target);
  std::size_t name = name_in_temporary(target + folder);
  std::size_t length = folder + 1 + name + marker_length + random_length;
  if (length >= output_path_size) {
    return nullptr;
  }
  char path[output_path_size];
  std::memcpy(path, target, folder);
  path[folder] = '.';
  std::memcpy(path + folder + 1, target + folder, name);
  std::memcpy(path + folder + 1 + name, temporary_marker, marker_length);
  path[length] = '\0';
  std::uint64_t state = name_seed();
  for (int attempt = 0; attempt < max_name_tries; ++attempt) {
    pick_random_part(path + length - random_length, &state);
    int name_taken = 0;
    std::FILE* file = create_exclusive(path, replaced, &name_taken, new_file);
    if (file != nullptr || !name_taken) {
      return file;
    }
  }
  return nullptr;
}

}  // namespace

int open_output_file(output_file* output, const char* path, failure_reason* reason) {
  output->replaces = 0;
  output->releasing = 0;
  output->target[0] = '\0';
  replaced_output replaced;
  if (find_replaced_output(path, output->target, &replaced)) {
    catch_interrupts();
    output->file = make_new_file(output->target, replaced, &output->new_file);
    if (output->file != nullptr) {
      output->replaces = 1;
      output->releasing = start_releasing_old_output(output->target);
      return 1;
    }
    // Not in place instead: the process is ending, and the target is to stay as it was.
    if (interrupt_taken()) {
      *reason = EINTR;
      return 0;
    }
  }
  output->file = open_map_file(path, "wb");
  if (output->file == nullptr) {
    *reason = errno;
    return 0;
  }
  return 1;
}

int open_output_stream(output_file* output, std::FILE* stream, failure_reason* reason) {
  output->replaces = 0;
  output->releasing = 0;
  output->target[0] = '\0';
  output->file = open_standard_stream(stream);
  if (output->file == nullptr) {
    *reason = errno;
    return 0;
  }
  return 1;
}

output_outcome close_output_file(output_file* output, int written, failure_reason* reason) {
  if (output->releasing) {
    finish_releasing_old_output();
    output->releasing = 0;
  }
  int closed = std::fclose(output->file) == 0;
  if (written && !closed) {
    *reason = errno;
  }
  output->file = nullptr;
  if (!written || !closed) {
    if (output->replaces) {
      remove_new_file(output->new_file);
    }
    return output_not_written;
  }
  if (!output->replaces) {
    return output_complete;
  }
  if (!replace_with_new_file(output->new_file, output->target, reason)) {
    remove_new_file(output->new_file);
    return output_not_replaced;
  }
  return output_complete;
}
