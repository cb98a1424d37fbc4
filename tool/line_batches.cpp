// Blocks of whole lines, converted on worker threads and written in order.
#include "line_batches.h"

#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "brush_run.h"
#include "face_line.h"
#include "file_system.h"
#include "format_names.h"
#include "threads.h"

namespace {

// The signals of the pass's lock: a block handed over, for the workers, and a block converted,
// for the pass, which waits for the oldest.
constexpr int block_handed_over = 0;
constexpr int block_converted = 1;
static_assert(block_converted < lock_signals);

// Converts the lines of batch from offset from on into writer; a writer without a file, the
// batch's own output, stops before a line it may have no room for. Returns where it stopped.
std::size_t convert_block(const batch_pass& pass, line_batch* batch, std::size_t from,
                          line_writer* writer) {
  line_reader reader;
  open_memory_reader(&reader, batch->input, batch->input_size, pass.line_end);
  reader.begin = from;
  brush_run held;  // a block's runs end in it
  held.count = 0;
  batch->run.held = batch->run.options.whole_numbers ? &held : nullptr;
  convert_lines(&reader, &batch->run, writer, writer->file == nullptr ? while_room : to_the_end);
  batch->run.held = nullptr;
  return reader.begin;
}

// The cut after a block's last line feed moves back before a game line that would end the
// block, since the format line after it must see it (bytes before from are not read yet: a line
// that begins there is longer than a piece, or the next one is). With whole numbers, it moves
// back before the face lines that end the block, which may be a run that goes on in the next
// block. When every line of the block may be one run, the block, of at least
// brush_run_block_size bytes, holds more lines than the hold, so the run has outgrown it here:
// the cut stays, and the next block begins inside the outgrown run, unless the bytes after the
// cut are a line longer than a piece, which ends it.
std::size_t cut_between_runs(batch_pass* pass, const char* bytes, std::size_t from, std::size_t cut,
                             std::size_t size) {
  pass->carry_in_outgrown_run = 0;
  cut = cut_before_game_line(bytes, from, cut);
  if (!pass->start.options.whole_numbers) {
    return cut;
  }
  std::size_t before_run = cut_before_brush_run(bytes, cut);
  if (before_run > 0) {
    return before_run;
  }
  pass->carry_in_outgrown_run = size - cut < line_buffer_size;
  return cut;
}

// The oldest block handed over and not yet taken by a worker, or null.
line_batch* next_ready_batch(batch_pass* pass) {
  for (unsigned long long number = pass->written; number < pass->filled; ++number) {
    line_batch* batch = &pass->batches[number % pass->batch_count];
    if (batch->state == batch_ready) {
      return batch;
    }
  }
  return nullptr;
}

// The errno of a read that found fewer bytes than the file had when the pass began: another
// program shortened it meanwhile, and the rest of the map is not there to convert.
#ifdef ENODATA
constexpr int input_shortened = ENODATA;
#else
constexpr int input_shortened = EIO;
#endif

// Reads size bytes of the input from offset into bytes. Returns the errno of the failure, or 0.
int read_block_bytes(std::FILE* file, long long offset, char* bytes, std::size_t size) {
  long long got = read_file_at(file, offset, bytes, size);
  if (got < 0) {
    return errno;
  }
  return static_cast<std::size_t>(got) < size ? input_shortened : 0;
}

// Converts a block handed over, on whichever thread takes it; called and returns with the lock.
// A block whose bytes cannot all be read converts none, and the pass's read fails.
void convert_taken_batch(batch_pass* pass, line_batch* batch) {
  batch->state = batch_converting;
  release_lock(pass->lock);
  batch->output.used = 0;
  batch->run = pass->start;
  batch->run.run_outgrown = batch->in_outgrown_run;
  if (pass->start.counted != nullptr) {
    clear_counted_lines(&batch->counted);
    batch->run.counted = &batch->counted;
  }
  int error = batch->unread > 0
                  ? read_block_bytes(pass->file, batch->read_offset, batch->input, batch->unread)
                  : 0;
  if (error != 0) {
    batch->input_size = 0;
  }
  batch->converted = convert_block(*pass, batch, 0, &batch->output);
  acquire_lock(pass->lock);
  if (error != 0 && !pass->read_failed) {
    pass->read_failed = 1;
    pass->read_error = error;
  }
  batch->state = batch_converted;
  signal_one(pass->lock, block_converted);
}

// A worker: converts each block handed over, until the pass closes.
void convert_batches(void* context) {
  batch_pass* pass = static_cast<batch_pass*>(context);
  acquire_lock(pass->lock);
  for (;;) {
    line_batch* batch = next_ready_batch(pass);
    if (batch == nullptr) {
      if (pass->closing) {
        break;
      }
      wait_for_signal(pass->lock, block_handed_over);
      continue;
    }
    convert_taken_batch(pass, batch);
    if (pass->write_out_due) {
      pass->write_out_due = 0;
      int descriptor = pass->output_descriptor;
      release_lock(pass->lock);
      start_write_out(descriptor);
      acquire_lock(pass->lock);
    }
  }
  release_lock(pass->lock);
}

// Hands the block over with size bytes of input. Returns 0 when a block's read has failed.
int hand_over(batch_pass* pass, line_batch* batch, std::size_t size) {
  batch->input_size = size;
  acquire_lock(pass->lock);
  batch->state = batch_ready;
  ++pass->filled;
  signal_one(pass->lock, block_handed_over);
  int reading = !pass->read_failed;
  release_lock(pass->lock);
  return reading;
}

// Waits until the oldest block handed over is converted and writes it, with the lines its worker
// had no room for. While it waits, the pass converts it when no worker has taken it yet, and,
// with one worker or two, any block not yet taken: on two or three processors its own thread is
// one of the converters, while with more, converting a later block would keep it from writing
// the oldest as soon as that is converted, which is then what sets the pace.
void write_oldest_batch(batch_pass* pass, line_writer* output) {
  line_batch* batch = &pass->batches[pass->written % pass->batch_count];
  acquire_lock(pass->lock);
  while (batch->state != batch_converted) {
    line_batch* ready = next_ready_batch(pass);
    if (ready != nullptr && (ready == batch || pass->worker_count <= 2)) {
      convert_taken_batch(pass, ready);
    } else {
      wait_for_signal(pass->lock, block_converted);
    }
  }
  release_lock(pass->lock);
  write_block(output, batch->output.data, batch->output.used);
  if (batch->converted < batch->input_size) {
    (void)convert_block(*pass, batch, batch->converted, output);
  }
  add_run_counts(pass->total, batch->run);
  // The write-out, every write_out_step bytes written, is asked by the next worker to finish a
  // block, so that the pass's thread, whose writes set the pace on many processors, writes on.
  int write_out = output->unsent >= write_out_step;
  if (write_out) {
    output->unsent = 0;
  }
  acquire_lock(pass->lock);
  if (write_out) {
    pass->write_out_due = 1;
    pass->output_descriptor = file_descriptor(output->file);
  }
  batch->state = batch_free;
  ++pass->written;  // the workers look at the blocks from the oldest unwritten one on
  release_lock(pass->lock);
}

void write_all_batches(batch_pass* pass, line_writer* output) {
  while (pass->written < pass->filled) {
    write_oldest_batch(pass, output);
  }
}

// The block for the next input, free once the oldest is written when all are in use.
line_batch* free_batch(batch_pass* pass, line_writer* output) {
  if (pass->filled - pass->written == pass->batch_count) {
    write_oldest_batch(pass, output);
  }
  return &pass->batches[pass->filled % pass->batch_count];
}

// Up to capacity input bytes into bytes: what the reader holds, then the file. Returns how many.
std::size_t read_input(line_reader* reader, char* bytes, std::size_t capacity) {
  std::size_t held = reader->end - reader->begin;
  std::size_t size = held < capacity ? held : capacity;
  std::memcpy(bytes, reader->data + reader->begin, size);
  reader->begin += size;
  if (size < capacity && !reader->at_end) {
    // As the line reader reads: a short read is the end, or a failure, and nothing follows it.
    std::size_t want = capacity - size;
    std::size_t got = std::fread(bytes + size, 1, want, reader->file);
    size += got;
    if (got < want) {
      reader->at_end = 1;
      if (std::ferror(reader->file) != 0) {
        note_read_failure(reader);
      }
    }
  }
  return size;
}

int input_ended(const line_reader& reader) {
  return reader.at_end && reader.begin == reader.end;
}

// A block without a line feed: a line longer than a block, which is copied whole, after every
// block before it. Its bytes after its line feed are carried to the next block.
void pass_long_line_through(batch_pass* pass, line_reader* reader, char* bytes, std::size_t size,
                            line_writer* output) {
  write_all_batches(pass, output);
  for (;;) {
    const char* line_feed = static_cast<const char*>(std::memchr(bytes, '\n', size));
    if (line_feed != nullptr) {
      std::size_t line_size = static_cast<std::size_t>(line_feed - bytes) + 1;
      write_bytes(output, bytes, line_size);
      ++pass->total->lines;
      pass->carry_size = size - line_size;
      std::memcpy(pass->carry, bytes + line_size, pass->carry_size);
      return;
    }
    write_bytes(output, bytes, size);
    size = read_input(reader, bytes, pass->batch_size);
    if (size == 0) {
      pass->carry_size = 0;
      return;
    }
  }
}

// The size of the lines of bytes[from, to) up to its last line feed, counted from bytes: 0 when
// it holds none.
std::size_t cut_after_last_line_feed(const char* bytes, std::size_t from, std::size_t to) {
  while (to > from && bytes[to - 1] != '\n') {
    --to;
  }
  return to > from ? to : 0;
}

// The blocks of the input read: each the bytes carried from the block before and those read
// after them, cut after its last line feed, to the end of the input.
void hand_over_read(batch_pass* pass, line_reader* reader, line_writer* output) {
  for (;;) {
    line_batch* batch = free_batch(pass, output);
    std::memcpy(batch->input, pass->carry, pass->carry_size);
    batch->in_outgrown_run = pass->carry_in_outgrown_run;
    std::size_t size = pass->carry_size;
    size += read_input(reader, batch->input + size, pass->batch_size - size);
    if (size == 0) {
      return;
    }
    // Cut after the last line feed; the input's last line goes whole.
    std::size_t cut = size;
    if (!input_ended(*reader)) {
      cut = cut_after_last_line_feed(batch->input, 0, size);
      if (cut == 0) {
        pass->carry_in_outgrown_run = 0;  // the long line ends any run
        pass_long_line_through(pass, reader, batch->input, size, output);
        continue;
      }
      cut = cut_between_runs(pass, batch->input, 0, cut, size);
    }
    pass->carry_size = size - cut;
    std::memcpy(pass->carry, batch->input + cut, pass->carry_size);
    batch->unread = 0;
    (void)hand_over(pass, batch, cut);
  }
}

// The blocks of a regular file, cut as hand_over_read cuts them, while more than a block is left
// after the next one's start by the size the file had to begin with. The pass reads only a
// block's last bytes to cut it (the whole block at a line longer than them, and with whole
// numbers, whose cut looks back over a run of face lines), and the converter the rest. From a
// line longer than a block, or the last block on, the reader reads on from the next block's
// start, so that it reads what a file grown since holds after it, as it would have.
void hand_over_at_offsets(batch_pass* pass, line_reader* reader, line_writer* output) {
  constexpr std::size_t tail_size = 4096;
  long long file_size = readable_file_size(reader->file);
  long long position = stream_offset(reader->file);
  if (file_size < 0 || position < 0 || reader->failed) {
    return;
  }
  std::size_t tail = pass->start.options.whole_numbers || pass->batch_size < tail_size
                         ? pass->batch_size
                         : tail_size;
  long long at = position - static_cast<long long>(reader->end - reader->begin);
  long long first = at;
  int error = 0;
  int reading = 1;
  while (reading && file_size - at > static_cast<long long>(pass->batch_size)) {
    line_batch* batch = free_batch(pass, output);
    char* bytes = batch->input;
    std::size_t unread = pass->batch_size - tail;
    error =
        read_block_bytes(reader->file, at + static_cast<long long>(unread), bytes + unread, tail);
    std::size_t cut = error == 0 ? cut_after_last_line_feed(bytes, unread, pass->batch_size) : 0;
    if (error == 0 && cut == 0 && unread > 0) {
      error = read_block_bytes(reader->file, at, bytes, unread);
      cut = error == 0 ? cut_after_last_line_feed(bytes, 0, unread) : 0;
      unread = 0;
    }
    if (cut == 0) {
      break;  // a failed read, or a line longer than a block
    }
    batch->in_outgrown_run = pass->carry_in_outgrown_run;
    cut = cut_between_runs(pass, bytes, unread, cut, pass->batch_size);
    batch->read_offset = at;
    batch->unread = unread < cut ? unread : cut;
    reading = hand_over(pass, batch, cut);
    at += static_cast<long long>(cut);
  }
  if (error != 0 || !reading) {
    // A failed read of the pass's fails the reader here, a converter's at the pass's end.
    if (error != 0) {
      errno = error;
      note_read_failure(reader);
    }
    reader->begin = reader->end;
    reader->at_end = 1;
    return;
  }
  if (at == first) {
    return;  // the reader's bytes are the rest, or they and a block
  }
  reader->begin = 0;
  reader->end = 0;
  reader->at_end = 0;
  if (!seek_stream(reader->file, at)) {
    reader->at_end = 1;
    note_read_failure(reader);
  }
}

void stop_workers(batch_pass* pass) {
  acquire_lock(pass->lock);
  pass->closing = 1;
  signal_all(pass->lock, block_handed_over);
  release_lock(pass->lock);
  for (std::size_t i = 0; i < pass->worker_count; ++i) {
    join_thread(pass->workers[i]);
  }
}

}  // namespace

int open_batch_pass(batch_pass* pass, std::size_t worker_count, std::size_t batch_size) {
  *pass = batch_pass{};
  if (worker_count == 0) {
    return 0;
  }
  if (batch_size < 2 * line_buffer_size) {
    batch_size = 2 * line_buffer_size;  // a block always holds a line of a piece whole
  }
  if (batch_size > max_batch_size) {
    batch_size = max_batch_size;
  }
  if (worker_count > max_batch_workers) {
    worker_count = max_batch_workers;
  }
  // Twice the input and a line's room hold the conversion of all but rare blocks: a face line
  // seldom grows by half, and a converted line takes at most output_buffer_size and a line end.
  std::size_t output_size = 2 * batch_size + 2 * output_buffer_size;
  pass->batch_count = worker_count + 3;
  pass->batch_size = batch_size;
  std::size_t batch_bytes = batch_size + output_size;
  pass->memory = static_cast<char*>(std::malloc(pass->batch_count * batch_bytes + batch_size));
  pass->lock = pass->memory != nullptr ? create_lock() : nullptr;
  if (pass->lock == nullptr) {
    std::free(pass->memory);
    *pass = batch_pass{};
    return 0;
  }
  for (std::size_t i = 0; i < pass->batch_count; ++i) {
    line_batch* batch = &pass->batches[i];
    batch->input = pass->memory + i * batch_bytes;
    open_line_writer(&batch->output, nullptr, batch->input + batch_size, output_size);
    batch->state = batch_free;
  }
  pass->carry = pass->memory + pass->batch_count * batch_bytes;
  for (std::size_t i = 0; i < worker_count; ++i) {
    task_thread* worker = start_thread(convert_batches, pass);
    if (worker == nullptr) {
      break;
    }
    pass->workers[pass->worker_count++] = worker;
  }
  if (pass->worker_count == 0) {
    close_batch_pass(pass);
    return 0;
  }
  return 1;
}

void convert_rest_in_batches(batch_pass* pass, line_reader* reader, pass_state* state,
                             line_writer* output) {
  // A block's counted lines go into a list of its own (convert_taken_batch); the whole's take
  // them in order.
  pass->start =
      pass_state{state->markers, state->options, 0, {}, {}, {}, nullptr, 0, state->counted};
  pass->total = state;
  pass->line_end = reader->first_line_end;
  pass->file = reader->file;
  assert(!reader->mapped);  // the blocks read the file themselves
  hand_over_at_offsets(pass, reader, output);
  hand_over_read(pass, reader, output);
  write_all_batches(pass, output);
  stop_workers(pass);
  if (pass->read_failed && !reader->failed) {
    reader->failed = 1;
    reader->error_number = pass->read_error;
  }
  close_batch_pass(pass);
}

void close_batch_pass(batch_pass* pass) {
  for (std::size_t i = 0; i < pass->batch_count; ++i) {
    free_counted_lines(&pass->batches[i].counted);
  }
  if (pass->lock != nullptr) {
    destroy_lock(pass->lock);
  }
  std::free(pass->memory);
  *pass = batch_pass{};
}
