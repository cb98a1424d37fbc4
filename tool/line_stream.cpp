// Line reading over large buffered reads, and buffered writing.
#include "line_stream.h"

#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "file_system.h"

namespace {

// Makes room at the buffer's end: drops the bytes already handed out, or, while the head is held,
// grows the buffer (a pipe) or gives the head up to read it again later (a file that can seek).
int make_room(line_reader* reader) {
  if (reader->keep_head && !reader->seekable) {
    std::size_t capacity = reader->capacity * 2;
    char* data = static_cast<char*>(std::realloc(reader->data, capacity));
    if (data == nullptr) {
      reader->out_of_memory = 1;
      return 0;
    }
    reader->data = data;
    reader->capacity = capacity;
    return 1;
  }
  if (reader->keep_head) {
    reader->keep_head = 0;
    reader->head_dropped = 1;
  }
  std::size_t unread = reader->end - reader->begin;
  std::memmove(reader->data, reader->data + reader->begin, unread);
  reader->begin = 0;
  reader->end = unread;
  return 1;
}

// A mapped reader's bytes are handed out in windows of this many, so that the reader comes back
// to fill, where the pages behind are let go, every so often.
constexpr std::size_t mapped_window = std::size_t{2} * 1024 * 1024;

// The next window of a mapped reader, the pages before its next byte let go. Once the reader has
// come near the mapping's end it goes back to reading, from there, with the bytes not yet handed
// out in its buffer.
void move_mapped_window(line_reader* reader) {
  // The window before, and up to where the call before let go, which is in that window.
  std::size_t from = reader->end > 2 * mapped_window ? reader->end - 2 * mapped_window : 0;
  release_mapped_bytes(reader->mapping.data + from, reader->mapping.data + reader->begin);
  std::size_t size = reader->mapping.size;
  if (reader->end < size) {
    reader->end = size - reader->end > mapped_window ? reader->end + mapped_window : size;
    return;
  }
  std::size_t unread = reader->end - reader->begin;  // less than a line piece and its line end
  std::memcpy(reader->buffer, reader->data + reader->begin, unread);
  reader->data = reader->buffer;
  reader->begin = 0;
  reader->end = unread;
  reader->mapped = 0;
  unmap_file(&reader->mapping);
  if (!seek_stream(reader->file, static_cast<long long>(size))) {
    reader->at_end = 1;
    note_read_failure(reader);
  }
}

// Reads until at least want bytes are unread, or the input is exhausted.
void fill(line_reader* reader, std::size_t want) {
  if (reader->mapped) {
    if (reader->end - reader->begin < want) {
      move_mapped_window(reader);
    }
    if (reader->mapped) {
      return;
    }
  }
  while (reader->end - reader->begin < want && !reader->at_end) {
    if (reader->capacity - reader->end < want && !make_room(reader)) {
      reader->at_end = 1;
      return;
    }
    std::size_t room = reader->capacity - reader->end;
    std::size_t got = std::fread(reader->data + reader->end, 1, room, reader->file);
    reader->end += got;
    if (got < room) {
      reader->at_end = 1;
      if (std::ferror(reader->file) != 0) {
        note_read_failure(reader);
      }
    }
  }
}

// What next_line looks for in the bytes ahead: the first line feed, and whether a quote or a "["
// stands before it.
struct window_scan {
  const char* line_feed;  // null when the window holds none
  int holds_quote;
  int holds_bracket;
};

void scan_bytes(const char* p, const char* stop, window_scan* scan) {
  for (; p < stop; ++p) {
    if (*p == '\n') {
      scan->line_feed = p;
      return;
    }
    scan->holds_quote |= *p == '"';
    scan->holds_bracket |= *p == '[';
  }
}

// One pass over the window for all three bytes. With SSE2, sixteen bytes at a time: the quotes
// and brackets of the blocks before the line feed are gathered, and those of its own block
// counted up to it. The last bytes, fewer than sixteen, go one at a time, as everything does
// without SSE2.
window_scan scan_window(const char* start, std::size_t window) {
  window_scan scan{nullptr, 0, 0};
  const char* p = start;
  const char* stop = start + window;
#if defined(__SSE2__)
  constexpr std::ptrdiff_t block = 16;
  const __m128i line_feeds = _mm_set1_epi8('\n');
  const __m128i quotes = _mm_set1_epi8('"');
  const __m128i brackets = _mm_set1_epi8('[');
  __m128i quotes_seen = _mm_setzero_si128();
  __m128i brackets_seen = _mm_setzero_si128();
  for (; stop - p >= block; p += block) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i quote_bytes = _mm_cmpeq_epi8(bytes, quotes);
    __m128i bracket_bytes = _mm_cmpeq_epi8(bytes, brackets);
    unsigned line_feed_bits =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, line_feeds)));
    if (line_feed_bits != 0) {
      unsigned before = (line_feed_bits & (0u - line_feed_bits)) - 1;  // bits below the first
      scan.holds_quote = _mm_movemask_epi8(quotes_seen) != 0 ||
                         (static_cast<unsigned>(_mm_movemask_epi8(quote_bytes)) & before) != 0;
      scan.holds_bracket = _mm_movemask_epi8(brackets_seen) != 0 ||
                           (static_cast<unsigned>(_mm_movemask_epi8(bracket_bytes)) & before) != 0;
      scan.line_feed = p + std::countr_zero(line_feed_bits);
      return scan;
    }
    quotes_seen = _mm_or_si128(quotes_seen, quote_bytes);
    brackets_seen = _mm_or_si128(brackets_seen, bracket_bytes);
  }
  scan.holds_quote = _mm_movemask_epi8(quotes_seen) != 0;
  scan.holds_bracket = _mm_movemask_epi8(brackets_seen) != 0;
#endif
  scan_bytes(p, stop, &scan);
  return scan;
}

void note_line_end(line_reader* reader, int crlf) {
  if (reader->first_line_end == line_end_unknown) {
    reader->first_line_end = crlf ? line_end_crlf : line_end_lf;
  }
}

}  // namespace

int open_line_reader(line_reader* reader, std::FILE* file) {
  *reader = line_reader{};
  reader->file = file;
  reader->data = static_cast<char*>(std::malloc(stream_buffer_size));
  if (reader->data == nullptr) {
    return 0;
  }
  reader->capacity = stream_buffer_size;
  reader->start_offset = stream_offset(file);
  reader->seekable = reader->start_offset >= 0;
  return 1;
}

void open_memory_reader(line_reader* reader, const char* data, std::size_t size,
                        line_end_style line_end) {
  *reader = line_reader{};
  reader->data = const_cast<char*>(data);  // at its end from the start: never filled or moved
  reader->capacity = size;
  reader->end = size;
  reader->at_end = 1;
  reader->start_offset = -1;
  reader->first_line_end = line_end;
}

void close_line_reader(line_reader* reader) {
  if (reader->mapped) {
    unmap_file(&reader->mapping);
    reader->data = reader->buffer;
    reader->mapped = 0;
  }
  std::free(reader->data);
  reader->data = nullptr;
}

int map_line_reader(line_reader* reader) {
  long long position = stream_offset(reader->file);
  if (reader->keep_head || reader->failed || position < 0 ||
      !map_open_file(reader->file, stream_buffer_size, &reader->mapping)) {
    return 0;
  }
  std::size_t held = reader->end - reader->begin;
  std::size_t from = static_cast<std::size_t>(position) - held;  // the next byte's offset
  if (static_cast<std::size_t>(position) > reader->mapping.size) {
    unmap_file(&reader->mapping);  // a file shortened already: read on
    return 0;
  }
  reader->buffer = reader->data;
  reader->data = const_cast<char*>(reader->mapping.data);  // only read, as a file's buffer is
  reader->begin = from;
  reader->end = static_cast<std::size_t>(position);
  reader->at_end = 0;
  reader->mapped = 1;
  return 1;
}

int next_line(line_reader* reader, map_line* line) {
  if (reader->end - reader->begin <= line_buffer_size && !reader->at_end) {
    fill(reader, line_buffer_size + 1);  // seldom: the buffer holds the next piece but near its end
  }
  std::size_t unread = reader->end - reader->begin;
  if (unread == 0) {
    return 0;
  }
  const char* start = reader->data + reader->begin;
  // A LF at index 1023 ends a piece only with a CR before it, which is part of the line end.
  std::size_t window = unread < line_buffer_size ? unread : line_buffer_size;
  window_scan scan = scan_window(start, window);
  const char* line_feed = scan.line_feed;
  *line = map_line{start, 0, 0, 0, scan.holds_quote, scan.holds_bracket};
  if (line_feed != nullptr) {
    std::size_t length = static_cast<std::size_t>(line_feed - start);
    int crlf = length > 0 && line_feed[-1] == '\r';
    line->length = length - static_cast<std::size_t>(crlf);
    line->line_end_length = 1 + static_cast<std::size_t>(crlf);
  } else if (reader->at_end && unread <= max_piece_length) {
    line->length = unread;
  } else {
    return 1;  // longer than a piece, left for pass_long_line
  }
  if (line->line_end_length > 0 && line->length >= max_piece_length) {
    return 1;
  }
  line->fits = 1;
  if (line->line_end_length > 0) {
    note_line_end(reader, line->line_end_length == 2);
  }
  reader->begin += line->length + line->line_end_length;
  return 1;
}

void pass_long_line(line_reader* reader, line_writer* writer) {
  char previous = '\0';
  for (;;) {
    fill(reader, 1);
    std::size_t unread = reader->end - reader->begin;
    if (unread == 0) {
      return;
    }
    const char* start = reader->data + reader->begin;
    const char* line_feed = static_cast<const char*>(std::memchr(start, '\n', unread));
    std::size_t size =
        line_feed != nullptr ? static_cast<std::size_t>(line_feed - start) + 1 : unread;
    if (writer != nullptr) {
      write_bytes(writer, start, size);
    }
    reader->begin += size;
    if (line_feed != nullptr) {
      note_line_end(reader, (size > 1 ? line_feed[-1] : previous) == '\r');
      return;
    }
    previous = start[size - 1];
  }
}

void hold_head(line_reader* reader) {
  reader->keep_head = 1;
}

int rewind_line_reader(line_reader* reader) {
  reader->keep_head = 0;
  if (!reader->head_dropped) {
    reader->begin = 0;
    return 1;
  }
  reader->head_dropped = 0;
  reader->begin = 0;
  reader->end = 0;
  reader->at_end = 0;
  reader->first_line_end = line_end_unknown;
  std::clearerr(reader->file);
  return seek_stream(reader->file, reader->start_offset);
}

void open_line_writer(line_writer* writer, std::FILE* file, char* data, std::size_t capacity) {
  *writer = line_writer{file, data, capacity, 0, 0, 0, 0, 0};
}

void note_read_failure(line_reader* reader) {
  reader->failed = 1;
  reader->error_number = errno;
}

void note_write_failure(line_writer* writer) {
  writer->failed = 1;
  writer->error_number = errno;
}

namespace {

// Writes size bytes to the writer's file unless a write has failed, and asks for the write-out
// when it is due.
void send(line_writer* writer, const char* bytes, std::size_t size) {
  if (writer->failed) {
    return;
  }
  if (std::fwrite(bytes, 1, size, writer->file) != size) {
    note_write_failure(writer);
    return;
  }
  writer->unsent += size;
  if (writer->starts_write_out && writer->unsent >= write_out_step) {
    writer->unsent = 0;
    start_write_out(file_descriptor(writer->file));
  }
}

void hand_over(line_writer* writer) {
  if (writer->used != 0) {
    send(writer, writer->data, writer->used);
  }
  writer->used = 0;
}

}  // namespace

char* hand_over_for_room(line_writer* writer, std::size_t size) {
  if (writer->capacity - writer->used < size) {
    hand_over(writer);
  }
  return writer->data + writer->used;
}

void write_bytes(line_writer* writer, const char* bytes, std::size_t size) {
  if (writer->capacity - writer->used < size) {
    hand_over(writer);
    if (size > writer->capacity) {
      send(writer, bytes, size);
      return;
    }
  }
  std::memcpy(writer->data + writer->used, bytes, size);
  writer->used += size;
}

void write_block(line_writer* writer, const char* bytes, std::size_t size) {
  // Below this a copy into the buffer costs less than the extra write it saves.
  constexpr std::size_t least_written_through = 16 * line_buffer_size;
  if (size < least_written_through) {
    write_bytes(writer, bytes, size);
    return;
  }
  hand_over(writer);
  send(writer, bytes, size);
}

void write_text(line_writer* writer, std::string_view text) {
  write_bytes(writer, text.data(), text.size());
}

int flush_line_writer(line_writer* writer) {
  hand_over(writer);
  if (!writer->failed && std::fflush(writer->file) != 0) {
    note_write_failure(writer);
  }
  return !writer->failed;
}
