// The lists of every line a note counts.
#include "counted_lines.h"

#include <cstdlib>

namespace {

// The first block of a list: most maps that have a note at all have a few hundred such faces.
constexpr std::size_t first_capacity = 1024;

// Makes room for more lines; returns 0, marking the list, when there is no memory for them.
int grow_list(line_list* list, std::size_t more) {
  if (list->out_of_memory) {
    return 0;
  }
  std::size_t capacity = list->capacity > 0 ? list->capacity : first_capacity;
  while (capacity - list->count < more) {
    capacity *= 2;
  }
  void* lines = std::realloc(list->lines, capacity * sizeof(unsigned long long));
  if (lines == nullptr) {
    list->out_of_memory = 1;
    return 0;
  }
  list->lines = static_cast<unsigned long long*>(lines);
  list->capacity = capacity;
  return 1;
}

}  // namespace

void add_counted_line(line_list* list, unsigned long long line) {
  if (list->count == list->capacity && !grow_list(list, 1)) {
    return;
  }
  list->lines[list->count++] = line;
}

void append_counted_lines(counted_lines* total, const counted_lines& part,
                          unsigned long long offset) {
  for (std::size_t note = 0; note < counted_note_count; ++note) {
    line_list* list = &total->notes[note];
    const line_list& added = part.notes[note];
    list->out_of_memory |= added.out_of_memory;
    if (added.count == 0 ||
        (list->capacity - list->count < added.count && !grow_list(list, added.count))) {
      continue;
    }
    for (std::size_t i = 0; i < added.count; ++i) {
      list->lines[list->count + i] = offset + added.lines[i];
    }
    list->count += added.count;
  }
}

void clear_counted_lines(counted_lines* lines) {
  for (line_list& list : lines->notes) {
    list.count = 0;
    list.out_of_memory = 0;
  }
}

int counted_lines_incomplete(const counted_lines& lines) {
  for (const line_list& list : lines.notes) {
    if (list.out_of_memory) {
      return 1;
    }
  }
  return 0;
}

void free_counted_lines(counted_lines* lines) {
  for (line_list& list : lines->notes) {
    std::free(list.lines);
    list = line_list{};
  }
}
