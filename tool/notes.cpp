// The notes after a completed conversion, worded for a level designer.
#include "notes.h"

#include <cstdio>
#include <cstring>

namespace {

// The notes as they are written: text holds used bytes and a terminating zero; what does not fit
// is dropped, and room for the line feed of the line being cut is kept.
struct note_text {
  char* data;
  std::size_t size;
  std::size_t used;
  // For each line ended, the notes whose lines it counts (write_counting_notes).
  unsigned line_counts[max_note_lines];
  std::size_t lines;
  unsigned counts;  // those of the line being written
  notes_reader reader;
};

// The option, or the page's choice, that keeps every texture where it was; and those that bring
// a map to one layout.
const char* keep_alignment_name(const note_text& notes) {
  return notes.reader == notes_for_page ? "\"Keep textures where they are\"" : "--keep-alignment";
}
const char* target_names(const note_text& notes) {
  return notes.reader == notes_for_page ? "Valve 220 or Standard as the target layout"
                                        : "--to valve220 or --to standard";
}

// The line being written counts the lines of these notes (bits of 1 << counted_note).
void set_counts(note_text* notes, unsigned counts) {
  notes->counts = counts;
}

constexpr unsigned counts_of(counted_note note) {
  return 1u << note;
}

void add_text(note_text* notes, const char* text) {
  std::size_t room = notes->size - 1 - notes->used;
  std::size_t length = std::strlen(text);
  length = length < room ? length : room;
  std::memcpy(notes->data + notes->used, text, length);
  notes->used += length;
  notes->data[notes->used] = '\0';
}

void add_count(note_text* notes, unsigned long long count) {
  char digits[24];  // the 20 digits of the largest count, and the zero
  int length = std::snprintf(digits, sizeof digits, "%llu", count);
  if (length > 0) {
    add_text(notes, digits);
  }
}

// Ends a line: its line feed always fits, in place of the line's last byte when it must.
void end_line(note_text* notes) {
  if (notes->used + 1 >= notes->size && notes->used > 0) {
    --notes->used;
  }
  add_text(notes, "\n");
  if (notes->lines < max_note_lines) {
    notes->line_counts[notes->lines++] = notes->counts;
  }
  notes->counts = 0;
}

const char* plural(unsigned long long count, const char* one, const char* more) {
  return count == 1 ? one : more;
}

// "map220: the map mixes both layouts (12 Valve 220 faces, 30 standard ones), and so does the
// output; --to valve220 or --to standard brings it to one"
void note_mixed_layouts(note_text* notes, const face_counts& faces) {
  add_text(notes, "map220: the map mixes both layouts (");
  add_count(notes, faces.from_valve);
  add_text(notes, plural(faces.from_valve, " Valve 220 face, ", " Valve 220 faces, "));
  add_count(notes, faces.from_standard);
  add_text(notes, plural(faces.from_standard, " standard one", " standard ones"));
  add_text(notes, "), and so does the output; ");
  add_text(notes, target_names(*notes));
  add_text(notes, " brings it to one layout");
  end_line(notes);
}

// " (lines 4, 6 of the input map)", " (the first 5 at lines 4, 6, 9, 12, 20 of the input map)"
void add_line_numbers(note_text* notes, const unsigned long long* lines, std::size_t line_count,
                      unsigned long long count) {
  if (line_count == 0) {
    return;
  }
  if (count > line_count) {
    add_text(notes, " (the first ");
    add_count(notes, line_count);
    add_text(notes, " at ");
  } else {
    add_text(notes, " (");
  }
  add_text(notes, plural(line_count, "line ", "lines "));
  for (std::size_t i = 0; i < line_count; ++i) {
    add_text(notes, i == 0 ? "" : ", ");
    add_count(notes, lines[i]);
  }
  add_text(notes, " of the input map)");
}

// "map220: 4911 of 5145 faces converted now show their texture differently (the first 5 at lines
// 12, 13, 14, 20, 21 of the input map); --keep-alignment keeps every texture where it was"
void note_moved_textures(note_text* notes, const face_counts& faces) {
  unsigned long long converted = faces.from_valve + faces.from_standard;
  set_counts(notes, counts_of(counted_moved));
  add_text(notes, "map220: ");
  add_count(notes, faces.texture_moved);
  add_text(notes, " of ");
  add_count(notes, converted);
  add_text(notes, plural(converted, " face converted now ", " faces converted now "));
  add_text(notes, plural(faces.texture_moved, "shows its", "show their"));
  add_text(notes, " texture differently");
  add_line_numbers(notes, faces.moved_lines, faces.moved_line_count, faces.texture_moved);
  add_text(notes, "; ");
  add_text(notes, keep_alignment_name(*notes));
  add_text(notes, " keeps every texture where it was");
  end_line(notes);
}

// "map220: 2 faces could not keep their texture exactly (lines 4, 6 of the input map):", then a
// line for each reason that holds faces.
void note_alignment(note_text* notes, const alignment_report& report) {
  unsigned long long count = report.fitted + report.invalid;
  set_counts(notes, counts_of(counted_fitted) | counts_of(counted_invalid));
  add_text(notes, "map220: ");
  add_count(notes, count);
  add_text(notes, plural(count, " face could not keep its", " faces could not keep their"));
  add_text(notes, " texture exactly");
  add_line_numbers(notes, report.lines, report.line_count, count);
  add_text(notes, ":");
  end_line(notes);
  if (report.fitted > 0) {
    set_counts(notes, counts_of(counted_fitted));
    add_text(notes, "map220:   ");
    add_count(notes, report.fitted);
    add_text(notes,
             " slanted or stretched in a way the standard layout cannot hold, given the nearest "
             "texture it can");
    end_line(notes);
  }
  if (report.invalid > 0) {
    set_counts(notes, counts_of(counted_invalid));
    add_text(notes, "map220:   ");
    add_count(notes, report.invalid);
    add_text(notes,
             " whose texture cannot be laid on the face (the face has no area, or the texture "
             "lies edge-on to it), converted as without ");
    add_text(notes, keep_alignment_name(*notes));
    end_line(notes);
  }
}

// "map220: with whole numbers, 1 face could not keep its texture within half a texel, at most 20.0
// texels off (line 22 of the input map)", then "map220: with whole numbers, 1 plane had to move a
// little to stand on whole points (line 47 of the input map)", each when it has faces.
void note_whole_numbers(note_text* notes, const whole_number_report& report) {
  if (report.off > 0) {
    set_counts(notes, counts_of(counted_whole_off));
    add_text(notes, "map220: with whole numbers, ");
    add_count(notes, report.off);
    add_text(notes, plural(report.off, " face could not keep its", " faces could not keep their"));
    add_text(notes, " texture within half a texel, at most ");
    char error[32];
    int length = std::snprintf(error, sizeof error, "%.1f", report.largest_error);
    add_text(notes, length > 0 && static_cast<std::size_t>(length) < sizeof error ? error : "?");
    add_text(notes, " texels off");
    add_line_numbers(notes, report.off_lines, report.off_line_count, report.off);
    end_line(notes);
  }
  if (report.moved > 0) {
    set_counts(notes, counts_of(counted_whole_moved));
    add_text(notes, "map220: with whole numbers, ");
    add_count(notes, report.moved);
    add_text(notes, plural(report.moved, " plane", " planes"));
    add_text(notes, " had to move a little to stand on whole points");
    add_line_numbers(notes, report.moved_lines, report.moved_line_count, report.moved);
    end_line(notes);
  }
}

}  // namespace

std::size_t write_notes(const pass_result& result, const convert_options& options, char* text,
                        std::size_t size, notes_reader reader) {
  return write_counting_notes(result, options, text, size, nullptr, nullptr, reader);
}

std::size_t write_counting_notes(const pass_result& result, const convert_options& options,
                                 char* text, std::size_t size, unsigned* line_counts,
                                 std::size_t* line_count, notes_reader reader) {
  note_text notes{text, size, 0, {}, 0, 0, reader};
  text[0] = '\0';
  const face_counts& faces = result.faces;
  if (!options.keep_alignment && faces.texture_moved > 0) {
    note_moved_textures(&notes, faces);
  }
  // A line that only starts like a face ("(see below)" in a text file) does not make a map.
  if (faces.from_valve + faces.from_standard == 0 && !faces.in_target_read) {
    add_text(&notes, "map220: no brush faces found; the input may not be a map");
    end_line(&notes);
  }
  if (options.target == target_automatic && faces.from_valve > 0 && faces.from_standard > 0) {
    note_mixed_layouts(&notes, faces);
  }
  if (result.kept_format != nullptr) {
    // "map220: the map's format, Hexen2, has no Valve 220 form and is kept; editors will not read
    // the converted faces under it"
    add_text(&notes, "map220: the map's format, ");
    add_text(&notes, result.kept_format);
    add_text(&notes,
             ", has no Valve 220 form and is kept; editors will not read the converted faces "
             "under it");
    end_line(&notes);
  }
  if (options.keep_alignment && result.alignment.fitted + result.alignment.invalid > 0) {
    note_alignment(&notes, result.alignment);
  }
  if (options.whole_numbers) {
    note_whole_numbers(&notes, result.whole);
  }
  if (line_counts != nullptr) {
    for (std::size_t i = 0; i < notes.lines; ++i) {
      line_counts[i] = notes.line_counts[i];
    }
    *line_count = notes.lines;
  }
  return notes.used;
}
