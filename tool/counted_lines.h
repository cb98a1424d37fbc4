// Every line that a note counts, for a caller that wants them all (the report of --report, a
// list to copy): the notes themselves name only the first few. The caller owns the lists and
// hands them to a conversion in its options (convert_options::counted); the pass adds each line
// it counts, in rising order, and each list grows by doubling, so that a map of a million faces
// costs a few dozen allocations, not one a line.
#pragma once

#include <cstddef>

// The notes that count faces, each with a list of its own.
enum counted_note {
  counted_moved,        // the texture shows differently (face_counts::texture_moved)
  counted_fitted,       // kept its alignment only fitted (alignment_report::fitted)
  counted_invalid,      // no valid projection (alignment_report::invalid)
  counted_whole_off,    // off by more than half a texel in whole numbers (whole_number_report::off)
  counted_whole_moved,  // its plane moved to stand on whole points (whole_number_report::moved)
  counted_note_count,
};

// The line numbers of one note, rising. out_of_memory is 1 once a line could not be added: the
// list then holds the lines before it, and no later ones.
struct line_list {
  unsigned long long* lines;
  std::size_t count;
  std::size_t capacity;
  int out_of_memory;
};

// Every note's list; zero-initialised ({}) it holds none, and free_counted_lines gives back what
// the lists took.
struct counted_lines {
  line_list notes[counted_note_count];
};

// Adds line at the list's end.
void add_counted_line(line_list* list, unsigned long long line);

// Adds every line of part's lists at the end of total's, each moved on by offset (the lines of
// total's stretch of the input before part's).
void append_counted_lines(counted_lines* total, const counted_lines& part,
                          unsigned long long offset);

// Empties the lists, keeping their memory for the next conversion.
void clear_counted_lines(counted_lines* lines);

// 1 when a line of any list could not be added.
int counted_lines_incomplete(const counted_lines& lines);

void free_counted_lines(counted_lines* lines);
