// Line reading over large buffered reads, and buffered writing.
#include "line_stream.h"

#include <cstdlib>
#include <cstring>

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

// Reads until at least want bytes are unread, or the input is exhausted.
void fill(line_reader* reader, std::size_t want) {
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
      reader->failed = std::ferror(reader->file) != 0;
    }
  }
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

void close_line_reader(line_reader* reader) {
  std::free(reader->data);
  reader->data = nullptr;
}

int next_line(line_reader* reader, map_line* line) {
  fill(reader, line_buffer_size + 1);
  std::size_t unread = reader->end - reader->begin;
  if (unread == 0) {
    return 0;
  }
  const char* start = reader->data + reader->begin;
  // A LF at index 1023 ends a piece only with a CR before it, which is part of the line end.
  std::size_t window = unread < line_buffer_size ? unread : line_buffer_size;
  const char* line_feed = static_cast<const char*>(std::memchr(start, '\n', window));
  *line = map_line{start, 0, 0, 0};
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
  *writer = line_writer{file, data, capacity, 0, 0};
}

namespace {

void hand_over(line_writer* writer) {
  if (writer->used != 0 && !writer->failed &&
      std::fwrite(writer->data, 1, writer->used, writer->file) != writer->used) {
    writer->failed = 1;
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
      if (!writer->failed && std::fwrite(bytes, 1, size, writer->file) != size) {
        writer->failed = 1;
      }
      return;
    }
  }
  std::memcpy(writer->data + writer->used, bytes, size);
  writer->used += size;
}

void write_text(line_writer* writer, std::string_view text) {
  write_bytes(writer, text.data(), text.size());
}

int flush_line_writer(line_writer* writer) {
  hand_over(writer);
  if (!writer->failed && std::fflush(writer->file) != 0) {
    writer->failed = 1;
  }
  return !writer->failed;
}
