// The map files on POSIX systems: paths are bytes, handed on unchanged.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>

#include "file_system.h"

// Carries out the file calls of file_system.h with POSIX calls, going from the stream to its
// descriptor wherever stdio has no equivalent. A file's identity is its device and inode pair,
// compared between open streams and paths. Large input has two routes that leave the stream's
// position alone: positioned reads, or a read-only mapping whose pages are let go as the reader
// moves on. Both rest on readable_file_size, which turns away whatever is not a regular file. The
// functions share no state of their own.
std::FILE* open_map_file(const char* path, const char* mode) {
  return std::fopen(path, mode);
}

void describe_failure(failure_reason reason, char* text, std::size_t size) {
  const char* description = std::strerror(reason);
  std::size_t length = std::strlen(description);
  // A text that fills the buffer is cut to leave room for the zero: with size 8, seven bytes are
  // kept. A size of 0 would wrap around here, hence the minimum of 1.
  if (length >= size) {
    length = size - 1;
  }
  std::memcpy(text, description, length);
  text[length] = '\0';
}

int make_folders(const char* path, failure_reason* reason) {
  char folder[4096];
  std::size_t length = std::strlen(path);
  if (length >= sizeof folder) {
    *reason = ENAMETOOLONG;
    return 0;
  }
  std::memcpy(folder, path, length + 1);
  // Each folder from the top down, at each "/" after a name and at the end.
  for (std::size_t i = 1; i <= length; ++i) {
    // For "/a//b" the path is cut at 2 ("/a") and at 5 (the whole); the second slash of a pair is
    // passed over, and starting at 1 keeps the root from becoming an empty name.
    if (i < length && (folder[i] != '/' || folder[i - 1] == '/')) {
      continue;
    }
    folder[i] = '\0';
    struct stat named;
    if (stat(folder, &named) != 0) {
      // EEXIST is no failure: another process may have made the folder since the stat.
      if (mkdir(folder, 0777) != 0 && errno != EEXIST) {
        *reason = errno;
        return 0;
      }
    } else if (!S_ISDIR(named.st_mode)) {
      *reason = ENOTDIR;
      return 0;
    }
    // Puts the slash back, or the final zero at the end, so that the next round sees the longer
    // path.
    folder[i] = path[i];
  }
  return 1;
}

std::FILE* open_standard_stream(std::FILE* stream) {
  return stream;  // bytes already
}

int is_same_file(std::FILE* file, const char* path) {
  struct stat open_file;
  struct stat named_file;
  // stat follows symbolic links, so a link compares as the file it leads to.
  if (fstat(fileno(file), &open_file) != 0 || stat(path, &named_file) != 0) {
    return 0;
  }
  // Only a regular file can be emptied by opening it for writing.
  return S_ISREG(open_file.st_mode) && open_file.st_dev == named_file.st_dev &&
         open_file.st_ino == named_file.st_ino;
}

int leads_to_open_file(std::FILE* file, const char* path) {
  struct stat open_file;
  struct stat named_file;
  // Unlike is_same_file, does not ask for a regular file, so pipes and terminals can match too.
  return fstat(fileno(file), &open_file) == 0 && stat(path, &named_file) == 0 &&
         open_file.st_dev == named_file.st_dev && open_file.st_ino == named_file.st_ino;
}

int is_same_open_file(std::FILE* first, std::FILE* second) {
  struct stat first_file;
  struct stat second_file;
  if (fstat(fileno(first), &first_file) != 0 || fstat(fileno(second), &second_file) != 0) {
    return 0;
  }
  return S_ISREG(first_file.st_mode) && first_file.st_dev == second_file.st_dev &&
         first_file.st_ino == second_file.st_ino;
}

long long stream_offset(std::FILE* file) {
  off_t offset = ftello(file);
  // Seeking to the position just reported moves nothing, but proves that the stream can seek.
  if (offset < 0 || fseeko(file, offset, SEEK_SET) != 0) {
    return -1;
  }
  return static_cast<long long>(offset);
}

int seek_stream(std::FILE* file, long long offset) {
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

long long readable_file_size(std::FILE* file) {
#ifdef __EMSCRIPTEN__
  (void)file;
  return -1;  // the page follows the stream's reads to show how far the conversion is
#else
  struct stat open_file;
  if (fstat(fileno(file), &open_file) != 0 || !S_ISREG(open_file.st_mode)) {
    return -1;
  }
  return static_cast<long long>(open_file.st_size);
#endif
}

long long read_file_at(std::FILE* file, long long offset, char* bytes, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    // pread may return fewer bytes than asked: of 100, a first 60 leave 40 to read from offset +
    // 60.
    ssize_t got = pread(fileno(file), bytes + done, size - done,
                        static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (got < 0) {
      // Interrupted by a signal before any byte came; done is unchanged, so the same range is
      // asked for again.
      if (errno == EINTR) {
        continue;
      }
      return -1;
    }
    // The end of the file: the count so far is returned, 0 when offset is already at or past the
    // end.
    if (got == 0) {
      break;
    }
    done += static_cast<std::size_t>(got);
  }
  return static_cast<long long>(done);
}

int file_descriptor(std::FILE* file) {
  return fileno(file);
}

// Offset 0 with length 0 means the whole file to its end. Bytes still in the stream's own buffer
// are not included, as the system has not received them yet.
void start_write_out(int descriptor) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
  (void)sync_file_range(descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);  // a pipe's failure is fine
#else
  (void)descriptor;
#endif
}

int map_open_file(std::FILE* file, std::size_t least_size, mapped_file* mapped) {
#ifdef __EMSCRIPTEN__
  // The page's files are in memory already, where a mapping would be a copy of the whole map,
  // and the page follows the reads to show how far the conversion is.
  (void)file;
  (void)least_size;
  (void)mapped;
  return 0;
#else
  long long file_size = readable_file_size(file);
  // With least_size 0, this also stops a size of -1 or 0, and mmap refuses an empty range. The
  // second test matters where size_t is narrower than the file's size.
  if (file_size <= static_cast<long long>(least_size) ||
      static_cast<unsigned long long>(file_size) > std::numeric_limits<std::size_t>::max()) {
    return 0;
  }
  std::size_t size = static_cast<std::size_t>(file_size);
  void* data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fileno(file), 0);
  if (data == MAP_FAILED) {
    return 0;
  }
  *mapped = mapped_file{static_cast<const char*>(data), size};
  return 1;
#endif
}

void unmap_file(mapped_file* mapped) {
  (void)munmap(const_cast<char*>(mapped->data), mapped->size);
}

void release_mapped_bytes(const char* begin, const char* end) {
#ifdef MADV_DONTNEED
  long page_size = sysconf(_SC_PAGESIZE);
  if (page_size <= 0) {
    return;
  }
  std::uintptr_t page = static_cast<std::uintptr_t>(page_size);
  // Both ends round down to a page: with pages of 4096, 5000 to 13000 releases 4096 up to 12288,
  // and a next call beginning at 13000 starts from 12288, leaving no gap.
  const char* first = begin - reinterpret_cast<std::uintptr_t>(begin) % page;
  const char* last = end - reinterpret_cast<std::uintptr_t>(end) % page;
  // A range within one page releases nothing; that page goes with a later call that ends beyond
  // it.
  if (last > first) {
    (void)madvise(const_cast<char*>(first), static_cast<std::size_t>(last - first), MADV_DONTNEED);
  }
#else
  (void)begin;
  (void)end;
#endif
}
