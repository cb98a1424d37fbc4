// Buffered reading of a map file in lines, and buffered writing of the converted map.
//
// A line fits one line piece when it has at most 1022 bytes before its line end, or, as the last
// line without a line end, at most 1023 bytes. Only such lines are looked at by the conversion;
// a longer line is passed on whole, byte for byte, while memory stays fixed.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

#include "file_system.h"

constexpr std::size_t line_buffer_size = 1024;  // a line piece, its terminating zero included
constexpr std::size_t max_piece_length = line_buffer_size - 1;
constexpr std::size_t stream_buffer_size = std::size_t{256} * 1024;

enum line_end_style { line_end_unknown, line_end_lf, line_end_crlf };

struct line_reader {
  std::FILE* file;
  char* data;  // stream_buffer_size bytes, or more while a pipe's head is held
  std::size_t capacity;
  std::size_t begin;  // the first byte not yet handed out
  std::size_t end;    // the end of the bytes read
  int at_end;         // the file has no more bytes, or a read failed
  int failed;         // a read failed
  int error_number;   // errno of the failed read
  int out_of_memory;  // a pipe's head could not be held
  int keep_head;      // hold every byte from the start, to hand it out again
  int head_dropped;   // the head outgrew the buffer on a seekable file, which is read again
  int seekable;
  long long start_offset;
  line_end_style first_line_end;  // of the bytes handed out so far
  // While the bytes are handed out where the system maps the file (map_line_reader): data is the
  // mapping's, begin and end are offsets in the file, and buffer is the reader's own.
  int mapped;
  mapped_file mapping;
  char* buffer;
};

// One line as next_line hands it out. A CR directly before the LF belongs to the line end.
struct map_line {
  const char* text;  // the line without its line end
  std::size_t length;
  std::size_t line_end_length;  // 2 for CR LF, 1 for LF, 0 for a last line without one
  int fits;  // 0: longer than a line piece; pass_long_line takes it, text is not set
  // Found as the line is read, for the pass: a quote, with which both marker keys begin, and a
  // "[", which makes a face line a Valve 220 one, stand in the line.
  int holds_quote;
  int holds_bracket;
};

// Sets up a reader at the file's current position. Returns 0 when its buffer cannot be had.
int open_line_reader(line_reader* reader, std::FILE* file);
// Sets up a reader over size bytes in memory, the whole input, whose line ends are written in
// the style line_end. It owns nothing, and only reads the bytes: it is not closed.
void open_memory_reader(line_reader* reader, const char* data, std::size_t size,
                        line_end_style line_end);
void close_line_reader(line_reader* reader);

// From the reader's next byte on, a regular file of more than stream_buffer_size bytes is no
// longer read but handed out where the system maps it, without a copy; the pages behind are let
// go as the reader moves on, and after the mapping's end the file is read again, so that a file
// grown since is handed out whole. Returns 0, and the reader reads on, for any other input, or
// while the head is held.
int map_line_reader(line_reader* reader);

// Hands out the next line. Returns 0 at the end of the input or after a read failure (see
// reader->failed and reader->error_number). A line that fits is consumed; a longer one stays for
// pass_long_line.
int next_line(line_reader* reader, map_line* line);

struct line_writer;

// Consumes a line that does not fit a piece, up to and including its line end, and writes it
// unchanged to writer unless writer is null.
void pass_long_line(line_reader* reader, line_writer* writer);

// Holding the head: from here the reader keeps what it hands out, so that rewind_line_reader can
// hand it out again; on a file that can seek, a head larger than the buffer is read again instead.
void hold_head(line_reader* reader);
// Back to where hold_head was called. Returns 0 when the input cannot be read again.
int rewind_line_reader(line_reader* reader);

// The line end the tool writes: CR LF when the input's first line end is CR LF, else LF. Two
// bytes may be read at its start whichever it is.
inline std::string_view line_end_text(const line_reader* reader) {
  return reader->first_line_end == line_end_crlf ? "\r\n" : "\n";
}

// Every so many bytes written to an output file, the system is asked to start writing them to
// its disk (start_write_out): the rename over an old output would else start that for all of them
// at once, at the end, and the system does it for less when it does it a piece at a time.
constexpr std::size_t write_out_step = std::size_t{8} * 1024 * 1024;

struct line_writer {
  std::FILE* file;
  char* data;
  std::size_t capacity;
  std::size_t used;
  int failed;            // a write failed; later writes are dropped
  int error_number;      // errno of the failed write
  int starts_write_out;  // asks for the write-out itself, every write_out_step bytes written
  std::size_t unsent;    // bytes written since the write-out was last asked for
};

void open_line_writer(line_writer* writer, std::FILE* file, char* data, std::size_t capacity);

// A read or a write that has just failed: its flag, and the reason errno gives.
void note_read_failure(line_reader* reader);
void note_write_failure(line_writer* writer);

// Returns room for size bytes at the writer's end (size at most the capacity); commit_bytes then
// says how many of them were filled.
char* hand_over_for_room(line_writer* writer, std::size_t size);
inline char* reserve_bytes(line_writer* writer, std::size_t size) {
  if (writer->capacity - writer->used < size) {
    return hand_over_for_room(writer, size);
  }
  return writer->data + writer->used;
}
inline void commit_bytes(line_writer* writer, std::size_t size) {
  writer->used += size;
}

void write_bytes(line_writer* writer, const char* bytes, std::size_t size);
void write_text(line_writer* writer, std::string_view text);

// Writes size bytes after those buffered, as write_bytes does; bytes of a block many times the
// size of a line go to the file straight from where they are, after the buffered ones, rather
// than through the buffer. A writer with a file only.
void write_block(line_writer* writer, const char* bytes, std::size_t size);

// Hands the buffered bytes to the file and flushes it. Returns 0 when any write failed (see
// writer->error_number).
int flush_line_writer(line_writer* writer);
