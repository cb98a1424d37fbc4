// The rest of a map converted on worker threads, a block of whole lines at a time.
//
// Once the first worldspawn line has been through the marker rules, what the pass does to a line
// no longer depends on the lines before it: the rules' state stays as it is. From there the pass
// reads the input in blocks cut after a line feed and hands them to workers, which run the same
// rules and conversions on their block into an output block of their own; the pass writes the
// output blocks in the order of the input blocks. So the output holds the same bytes as a
// conversion line by line, while memory stays fixed: a few blocks of fixed size, used in turn.
// A regular file's blocks are read by the workers themselves (read_file_at), so that the pass's
// thread copies few of the input's bytes: it reads only each block's last ones, to cut it.
#pragma once

#include <cstddef>

#include "line_stream.h"
#include "map_pass.h"

struct task_thread;
struct thread_lock;

// Ten: with --keep-alignment, whose conversion is the heavier, the workers set the pace on many
// processors, and ten were a tenth faster than eight; twelve or fourteen no faster again, with a
// block more of memory each. The plain conversion measured level from eight on.
constexpr std::size_t max_batch_workers = 10;
constexpr std::size_t max_batch_size =
    std::size_t{16} * 1024 * 1024;  // larger blocks are taken as this
// One for each worker and three more: the one the pass writes, and two filled and waiting. Every
// block in use holds its input and its output, so that the blocks, with the block size, are most
// of the process's memory: twice as many, or larger ones, were up to a tenth faster on many
// processors, and took more memory than the tool may.
constexpr std::size_t max_batches = max_batch_workers + 3;

enum batch_state { batch_free, batch_ready, batch_converting, batch_converted };

struct line_batch {
  char* input;  // batch_size bytes: whole lines, but for the input's last one
  std::size_t input_size;
  // The input's bytes from read_offset that the block's converter reads into its first unread
  // bytes before it converts them; those after them are read already.
  long long read_offset;
  std::size_t unread;
  line_writer output;     // what the lines became (no file)
  std::size_t converted;  // the input bytes whose lines are in output; the rest are the pass's
  pass_state run;         // its lines, faces and report, counting from its first line
  batch_state state;      // under the pass's lock
  int in_outgrown_run;    // it begins inside a run of face lines that outgrew the hold
  counted_lines counted;  // its counted lines, when the pass collects them, kept for the next
};

struct batch_pass {
  thread_lock* lock;
  task_thread* workers[max_batch_workers];
  std::size_t worker_count;
  line_batch batches[max_batches];
  std::size_t batch_count;
  std::size_t batch_size;
  char* carry;  // the start of a line that the last block cut off
  std::size_t carry_size;
  int carry_in_outgrown_run;   // the carried bytes go on a run that outgrew the hold
  unsigned long long filled;   // blocks handed over, and so the number of the next one
  unsigned long long written;  // blocks written to the output
  int closing;                 // the workers are to return
  std::FILE* file;             // what blocks with bytes unread are read from
  int read_failed;             // reading a block's bytes failed, under the lock
  int read_error;              // errno of that read
  int write_out_due;           // a worker is to start it, under the lock
  int output_descriptor;       // of the output, for start_write_out, under the lock
  // What every block is converted with, fixed before the first block.
  pass_state start;
  line_end_style line_end;
  pass_state* total;  // the pass's, to which each block's counts are added in order
  char* memory;       // every block's bytes
};

// Starts up to worker_count workers, with blocks of batch_size input bytes (at least two line
// pieces). Returns 0, and leaves nothing to close, when no thread or no memory can be had: the
// pass then goes on line by line.
int open_batch_pass(batch_pass* pass, std::size_t worker_count, std::size_t batch_size);

// Converts the rest of the input from reader, whose head has been converted up to a point where
// the state's markers stay as they are, into output, and stops the workers; the state's lines,
// faces and report go on counting. The reader's failure flags tell whether the input was read to
// its end.
void convert_rest_in_batches(batch_pass* pass, line_reader* reader, pass_state* state,
                             line_writer* output);

// Frees what open_batch_pass took, when convert_rest_in_batches was not called.
void close_batch_pass(batch_pass* pass);
