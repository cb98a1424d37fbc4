// A batch of maps converted into a folder, several at once.
#include "map_batch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console.h"
#include "map_report.h"
#include "notes.h"
#include "output_file.h"
#include "threads.h"

namespace {

// The signals of the batch's lock: a slot given back, for the converters, and a map converted,
// for the first thread, which waits for the next map to report.
constexpr int slot_freed = 0;
constexpr int map_converted = 1;
static_assert(map_converted < lock_signals);

enum slot_state { slot_free, slot_converting, slot_converted };

// A map on its way: converted by a thread, then reported by the first one. The maps go through
// the slots in turn, map i in slot i % slot_count, and a converter takes a map only while its
// slot is free, so that at most slot_count maps are converted or waiting to be reported.
struct map_slot {
  slot_state state;  // under the lock
  pass_result result;
  counted_lines lines;  // with a report: the lines the map's notes count, kept for the next
  char output_path[output_path_size];
};

struct batch_run {
  const map_batch* batch;
  convert_options options;  // the batch's
  std::size_t processors;
  std::size_t at_once;  // the maps converted at once
  thread_lock* lock;
  // Twice as many slots as maps converted at once: a map that takes long holds up the reports
  // of those after it, not their conversions.
  map_slot* slots;
  std::size_t slot_count;
  std::size_t next_map;  // the next map a converter takes, under the lock
  std::size_t reported;  // the maps reported, under the lock
};

// The file name of a map's path: what follows its folder part.
const char* file_name(const char* path) {
  return path + folder_length(path);
}

// Names as the file system compares them: on Windows, one in any letter case.
int compare_names(const char* first, const char* second) {
#ifdef _WIN32
  return _stricmp(first, second);
#else
  return std::strcmp(first, second);
#endif
}

int compare_map_names(const void* first, const void* second) {
  const char* a = *static_cast<const char* const*>(first);
  const char* b = *static_cast<const char* const*>(second);
  int order = compare_names(file_name(a), file_name(b));
  return order != 0 ? order : (a < b ? -1 : a > b);
}

void write_quoted(const char* before, const char* path, const char* after) {
  write_console_text(stderr, before);
  write_console_text(stderr, path);
  write_console_text(stderr, after);
}

// Refuses, on stderr, a batch whose maps cannot all go into one folder: "-", a path that names
// no file, or two maps of one name. Returns 1 when every map has a name of its own.
int check_map_names(const map_batch& batch) {
  if (batch.map_count == 0) {
    write_console_text(stderr, "map220: --out-dir needs one or more maps to convert\n");
    return 0;
  }
  for (std::size_t i = 0; i < batch.map_count; ++i) {
    const char* map = batch.maps[i];
    if (names_standard_stream(map)) {
      write_console_text(stderr,
                         "map220: standard input ('-') has no name to write into a folder: give "
                         "it as one input map and one output map\n");
      return 0;
    }
    if (*file_name(map) == '\0') {
      write_quoted("map220: '", map, "' names no map file\n");
      return 0;
    }
  }
  // By name, so that maps of one name meet; the paths' addresses keep the sort stable.
  const char** sorted =
      static_cast<const char**>(std::malloc(batch.map_count * sizeof(const char*)));
  if (sorted == nullptr) {
    write_console_text(stderr, "Error: out of memory!\n");
    return 0;
  }
  std::memcpy(sorted, batch.maps, batch.map_count * sizeof(const char*));
  std::qsort(sorted, batch.map_count, sizeof(const char*), compare_map_names);
  int unique = 1;
  for (std::size_t i = 1; i < batch.map_count && unique; ++i) {
    if (compare_names(file_name(sorted[i - 1]), file_name(sorted[i])) == 0) {
      write_quoted("map220: '", sorted[i - 1], "' and '");
      write_quoted("", sorted[i], "' have one name, and would be written to one file in '");
      write_quoted("", batch.folder, "': nothing converted\n");
      unique = 0;
    }
  }
  std::free(sorted);
  return unique;
}

// The output path of a map: the folder, a "/" unless it ends in one, and the map's file name.
// Returns 0 when it does not fit.
int make_output_path(const char* folder, const char* map, char* path) {
  std::size_t folder_size = std::strlen(folder);
  const char* separator = folder_size == 0 || folder_length(folder) == folder_size ? "" : "/";
  int length = std::snprintf(path, output_path_size, "%s%s%s", folder, separator, file_name(map));
  return length > 0 && static_cast<std::size_t>(length) < output_path_size;
}

// The workers of the pass of map number map, beside its own thread: none while there are maps
// for every processor, and a share of the processors for each of the last few maps, so that the
// batch's tail, when the other maps are done, has the processors to itself.
int pass_workers(const batch_run& run, std::size_t map) {
  std::size_t left = run.batch->map_count - map;  // this map and those not yet taken
  std::size_t sharing = left < run.at_once ? left : run.at_once;
  return sharing >= run.processors ? 0 : static_cast<int>(run.processors / sharing) - 1;
}

// Converts map number map in its slot; on any thread, without the lock.
void convert_in_slot(batch_run* run, std::size_t map, map_slot* slot) {
  convert_options options = run->options;
  options.workers = pass_workers(*run, map);
  if (run->batch->report_path != nullptr) {
    clear_counted_lines(&slot->lines);
    options.counted = &slot->lines;
  }
  const char* input = run->batch->maps[map];
  if (!make_output_path(run->batch->folder, input, slot->output_path)) {
    slot->output_path[0] = '\0';
    slot->result = pass_ended(pass_output_not_opened);
    return;
  }
  slot->result = convert_map_file_unreported(input, slot->output_path, options);
}

// A converter: takes the next map whose slot is free, until every map is taken.
void convert_maps(void* context) {
  batch_run* run = static_cast<batch_run*>(context);
  acquire_lock(run->lock);
  while (run->next_map < run->batch->map_count) {
    std::size_t map = run->next_map;
    map_slot* slot = &run->slots[map % run->slot_count];
    if (map >= run->reported + run->slot_count) {
      wait_for_signal(run->lock, slot_freed);
      continue;
    }
    ++run->next_map;
    slot->state = slot_converting;
    release_lock(run->lock);
    convert_in_slot(run, map, slot);
    acquire_lock(run->lock);
    slot->state = slot_converted;
    signal_one(run->lock, map_converted);
  }
  release_lock(run->lock);
}

// The progress line on a terminal: written over in place, and wiped before any other text.
struct progress_line {
  int shown;  // the line is on the terminal
  int wanted;
};

void wipe_progress(progress_line* progress) {
  if (progress->shown) {
    write_console_text(stderr, "\r                                        \r");
    progress->shown = 0;
  }
}

void show_progress(progress_line* progress, std::size_t done, std::size_t count) {
  if (!progress->wanted || done == count) {
    return;
  }
  char text[80];
  (void)std::snprintf(text, sizeof text, "\rmap220: %llu of %llu maps done",
                      static_cast<unsigned long long>(done),
                      static_cast<unsigned long long>(count));
  write_console_text(stderr, text);
  progress->shown = 1;
}

// The notes of a converted map, each line with the map's path after its "map220: ".
void write_map_notes(const char* map, const pass_result& result, const convert_options& options) {
  char notes[notes_text_size];
  if (write_notes(result, options, notes, sizeof notes) == 0) {
    return;
  }
  constexpr std::size_t prefix_length = sizeof "map220: " - 1;
  char* line = notes;
  while (*line != '\0') {
    char* end = std::strchr(line, '\n');
    if (end == nullptr) {
      break;
    }
    *end = '\0';
    write_quoted("map220: ", map, ": ");
    write_console_text(
        stderr, std::strncmp(line, "map220: ", prefix_length) == 0 ? line + prefix_length : line);
    write_console_text(stderr, "\n");
    line = end + 1;
  }
}

// What became of map number map, reported: its failure, or its notes and its part of the report.
// Returns 1 when it was converted.
int report_map(batch_run* run, std::size_t map, const map_slot& slot, map_report* report) {
  const map_batch& batch = *run->batch;
  const char* input = batch.maps[map];
  if (slot.result.status != pass_completed) {
    if (slot.output_path[0] == '\0') {
      write_quoted("map220: the path of '", input, "' in the folder is too long\n");
    } else {
      report_map_failure(slot.result, input, slot.output_path);
    }
    return 0;
  }
  if (!batch.quiet) {
    write_map_notes(input, slot.result, batch.options);
  }
  if (batch.report_path != nullptr) {
    add_map_to_report(report, input, slot.result, batch.options, slot.lines);
  }
  return 1;
}

// Converts and reports every map, in order; with no thread to convert on, the first thread
// converts each map itself. Returns how many were converted.
std::size_t run_batch(batch_run* run, std::size_t converters, map_report* report) {
  const map_batch& batch = *run->batch;
  progress_line progress{0, batch.map_count > 1 && is_terminal(stderr)};
  task_thread* threads[max_maps_at_once];
  std::size_t thread_count = 0;
  while (thread_count < converters) {
    task_thread* thread = start_thread(convert_maps, run);
    if (thread == nullptr) {
      break;
    }
    threads[thread_count++] = thread;
  }
  std::size_t converted = 0;
  for (std::size_t map = 0; map < batch.map_count; ++map) {
    map_slot* slot = &run->slots[map % run->slot_count];
    if (thread_count == 0) {
      convert_in_slot(run, map, slot);
    } else {
      // The map's slot is free until a converter has taken the map, which then converts it.
      acquire_lock(run->lock);
      while (slot->state != slot_converted) {
        wait_for_signal(run->lock, map_converted);
      }
      release_lock(run->lock);
    }
    wipe_progress(&progress);
    converted += static_cast<std::size_t>(report_map(run, map, *slot, report));
    show_progress(&progress, map + 1, batch.map_count);
    if (thread_count > 0) {
      acquire_lock(run->lock);
      slot->state = slot_free;
      ++run->reported;
      signal_all(run->lock, slot_freed);
      release_lock(run->lock);
    }
  }
  for (std::size_t i = 0; i < thread_count; ++i) {
    join_thread(threads[i]);
  }
  wipe_progress(&progress);
  return converted;
}

// "Conversion complete! 15 maps converted, 1 failed; output saved to out"
void write_summary(std::size_t converted, std::size_t failed, const char* folder) {
  char text[160];
  (void)std::snprintf(text, sizeof text, "Conversion complete! %llu %s converted, %llu failed",
                      static_cast<unsigned long long>(converted), converted == 1 ? "map" : "maps",
                      static_cast<unsigned long long>(failed));
  write_console_text(stdout, text);
  write_console_text(stdout, "; output saved to ");
  write_console_text(stdout, folder);
  write_console_text(stdout, "\n");
  (void)std::fflush(stdout);
}

// Refuses, on stderr, a report that would take the place of a map read or written: returns 1 when
// it takes none.
int check_report_path(const map_batch& batch) {
  if (refuse_report_to_stream(batch.report_path)) {
    return 0;
  }
  report_target target = find_report_target(batch.report_path);
  char output[output_path_size];
  const char* replaced = nullptr;
  for (std::size_t i = 0; i < batch.map_count && replaced == nullptr; ++i) {
    const char* map = batch.maps[i];
    if (report_replaces(target, map)) {
      replaced = map;
    } else if (make_output_path(batch.folder, map, output) && report_replaces(target, output)) {
      replaced = output;
    }
  }
  end_report_target(&target);
  if (replaced != nullptr) {
    report_replacing_map(batch.report_path, replaced);
  }
  return replaced == nullptr;
}

}  // namespace

int convert_map_batch(const map_batch& batch) {
  if (!check_map_names(batch) || (batch.report_path != nullptr && !check_report_path(batch))) {
    return 1;
  }
  failure_reason reason = 0;
  if (!make_folders(batch.folder, &reason)) {
    char text[512];
    describe_failure(reason, text, sizeof text);
    write_quoted("map220: cannot make the folder '", batch.folder, "': ");
    write_console_text(stderr, text);
    write_console_text(stderr, "\n");
    return 1;
  }
  map_report report{};
  if (batch.report_path != nullptr && !open_map_report(&report, batch.report_path, &reason)) {
    report_report_failure(pass_output_not_opened, reason, batch.report_path);
    return 1;
  }
  // A map on each processor, as long as there are maps for every processor (pass_workers).
  std::size_t processors = static_cast<std::size_t>(processor_count());
  std::size_t at_once = batch.map_count < processors ? batch.map_count : processors;
  at_once = at_once < max_maps_at_once ? at_once : max_maps_at_once;
  if (at_once == 0) {
    return 1;  // no maps, which check_map_names has refused
  }
  batch_run run{};
  run.batch = &batch;
  run.options = batch.options;
  run.processors = processors;
  run.at_once = at_once;
  run.lock = create_lock();
  run.slot_count = 2 * at_once;
  run.options.counted = nullptr;
  run.slots = static_cast<map_slot*>(std::calloc(run.slot_count, sizeof(map_slot)));
  if (run.slots == nullptr) {
    write_console_text(stderr, "Error: out of memory!\n");
    (void)close_map_report(&report, 0, &reason);
    if (run.lock != nullptr) {
      destroy_lock(run.lock);
    }
    return 1;
  }
  std::size_t converted =
      run_batch(&run, run.lock != nullptr && at_once > 1 ? at_once : 0, &report);
  for (std::size_t i = 0; i < run.slot_count; ++i) {
    free_counted_lines(&run.slots[i].lines);
  }
  std::free(run.slots);
  if (run.lock != nullptr) {
    destroy_lock(run.lock);
  }
  int status = converted == batch.map_count ? 0 : 1;
  pass_status written = close_map_report(&report, 1, &reason);
  if (written != pass_completed) {
    report_report_failure(written, reason, batch.report_path);
    status = 1;
  }
  write_summary(converted, batch.map_count - converted, batch.folder);
  return status;
}
