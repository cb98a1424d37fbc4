// Arbitrary bytes as a whole map through the conversion pass, read once from a stream that can
// seek, once from one that cannot (as from a pipe) and once in blocks of two line pieces on two
// worker threads, against a model of the pass built from
// the contracts in map_pass.h and line_stream.h. Lines end at a line feed; a carriage return
// right before it belongs to the line end. The tool's line end is CR LF when the input's first
// line end is, else LF. The input's layout is that of its first face line that fits a piece.
// The mode, no target or one of the two, with whole numbers or without, follows from the input's
// first byte.
// - A line that does not fit a line piece comes out whole, byte for byte.
// - The marker rules, in their order, with the holds that find the world entity's "mapversion"
//   lines on either side of its classname line, as map_pass.h describes them: the drop rule (a
//   line holding "\"mapversion\"" after the first worldspawn line, going to standard), the
//   worldspawn rule ("\"mapversion\" \"220\"" after the first one, without a target from a
//   standard input, with the Valve 220 target unless the world has its line), the format rule
//   (a line beginning with "// Format:" becomes the output layout's comment; right after a
//   line beginning with "// Game:", the name of that game's format in the output layout, or the
//   line as it is for Hexen2 and Daikatana), and the world entity's own lines before its
//   classname line, among an entity's keys (one lone "{" more than lone "}" before them); a
//   face line among them comes out converted unless the world's rule drops it.
// - A face line already in the target layout comes out byte for byte. It counts as already in
//   the target when the general reader of that layout reads it, else as unread.
// - A face line comes out as its conversion and the tool's line end. It counts as converted from
//   its layout when the general reader of that layout reads it, else as unread.
// - Every other line comes out byte for byte, its own line end included.
// - With whole numbers, a face line that a Valve 220 line goes to standard from, or a standard
//   line with the standard target, is written by write_whole_face: with the polygon of its
//   brush, the run of face lines that fit a piece and hold no quote that it stands in (up to
//   max_brush_faces of them; the rest of a longer run, and a face line with a quote, without
//   one). A line that reads in its layout comes out with whole points, offsets and rotation, a
//   standard one that is whole already as it stands, any other unchanged; every other face line
//   comes out as without whole numbers, and the marker rules are those without them.
// Besides, the output has at most one line more than the input.
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "face_line.h"
#include "fuzz_check.h"
#include "line_stream.h"
#include "map_pass.h"
#include "whole_numbers.h"

namespace {

constexpr std::string_view worldspawn_text = "\"classname\" \"worldspawn\"";
constexpr std::string_view mapversion_text = "\"mapversion\"";
constexpr std::string_view format_text = "// Format:";

// Some inputs also run behind a head of plain lines larger than the reader's buffer, so that
// the head the layout detection holds outgrows it: it is read again from a stream that can seek
// and kept in a grown buffer from one that cannot. Which head follows from the input's size:
// - remainder 7 by 8: short lines, the buffer's end falling a little way into the input;
// - remainder 3 by 8: one line longer than the writer's buffer too, written past it;
// - remainder 5 by 8: short lines that leave the writer's buffer a little more than a hold's
//   room, so that a hold begins near its end, where a write past the room hands it over.
constexpr std::size_t head_period = 8;
constexpr std::size_t short_lines_remainder = 7;
constexpr std::size_t long_line_remainder = 3;
constexpr std::size_t near_hold_remainder = 5;
constexpr std::size_t short_lines_size = stream_buffer_size - 536;
constexpr std::size_t near_hold_size = stream_buffer_size - hold_room - 256;
constexpr std::size_t long_line_size = stream_buffer_size + 4000;
constexpr std::string_view padding_line = "// a plain line: neither a face line nor a marker\n";

std::string short_lines_head(std::size_t size) {
  std::string head;
  while (head.size() + padding_line.size() <= size) {
    head.append(padding_line);
  }
  return head;
}

std::string long_line_head() {
  std::string head(long_line_size, '/');
  head.back() = '\n';
  return head;
}

// The byte counts a stream without seeking hands out per read, not a divisor of any buffer.
constexpr std::size_t pipe_read_size = 777;

struct input_line {
  std::string_view text;      // without its line end
  std::string_view whole;     // with its line end
  std::size_t line_end_size;  // 2 for CR LF, 1 for LF, 0 for a last line without one
  int fits;
};

input_line line_at(std::string_view input, std::size_t begin) {
  std::size_t line_feed = input.find('\n', begin);
  input_line line{};
  if (line_feed == std::string_view::npos) {
    line.text = input.substr(begin);
    line.whole = line.text;
    line.fits = line.text.size() <= max_piece_length;
    return line;
  }
  int crlf = line_feed > begin && input[line_feed - 1] == '\r';
  line.line_end_size = crlf ? 2 : 1;
  line.text = input.substr(begin, line_feed - begin - line.line_end_size + 1);
  line.whole = input.substr(begin, line_feed + 1 - begin);
  line.fits = line.text.size() < max_piece_length;
  return line;
}

// The face text of a line: from its first byte that is not white space, when that is a "(".
std::string_view face_text_of(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_white(text[i])) {
    ++i;
  }
  if (i == text.size() || text[i] != '(') {
    return {};
  }
  return text.substr(i);
}

// Counts a face text as the pass must: by its layout when it reads in it, else as unread.
void count_face(std::string_view face_text, face_counts* faces) {
  valve_face valve;
  standard_face standard;
  if (face_text.find('[') != std::string_view::npos) {
    ++(read_valve_face(face_text, &valve) ? faces->from_valve : faces->unread);
  } else {
    ++(read_standard_face(face_text, &standard) ? faces->from_standard : faces->unread);
  }
}

int is_lone_brace(std::string_view text, char brace = '{') {
  std::size_t i = 0;
  while (i < text.size() && is_white(text[i])) {
    ++i;
  }
  if (i == text.size() || text[i] != brace) {
    return 0;
  }
  for (++i; i < text.size(); ++i) {
    if (!is_white(text[i])) {
      return 0;
    }
  }
  return 1;
}

int is_key_line(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_white(text[i])) {
    ++i;
  }
  return i < text.size() && text[i] == '"';
}

// A "mapversion" key line: the key, white space or none, a quoted value. Sets the value's
// offset and length in the line.
int find_mapversion_value(std::string_view text, std::size_t* offset, std::size_t* length) {
  std::size_t i = 0;
  while (i < text.size() && is_white(text[i])) {
    ++i;
  }
  if (text.substr(i, mapversion_text.size()) != mapversion_text) {
    return 0;
  }
  i += mapversion_text.size();
  while (i < text.size() && is_white(text[i])) {
    ++i;
  }
  std::size_t close = i < text.size() && text[i] == '"' ? text.find('"', i + 1) : text.npos;
  if (close == text.npos) {
    return 0;
  }
  *offset = i + 1;
  *length = close - i - 1;
  return 1;
}

// The holds of the marker rules as the header describes them, on the output text: what is held
// is the output from hold_start on.
enum model_hold { no_hold, before_world, world_keys, world_keys_left };
struct held_mapversion {
  std::size_t offset;  // in the output
  std::size_t length;
  std::size_t value_offset;
  std::size_t value_length;
};
struct marker_model {
  target_layout target;
  int input_is_valve;
  int output_is_valve;
  int worldspawn_seen;
  int mapversion_written;
  model_hold hold;
  std::size_t hold_start;
  std::vector<held_mapversion> held;
  int held_face_open;  // the last held line is a face line, its conversion at the output's end
  int depth;           // lone "{" less lone "}" before the first worldspawn line
  int after_game_line;
};

// The header's format names: what follows "// Format:" after a game line, blanks trimmed, and
// what it becomes. A name not here is written as without a game line; a name with an empty pair
// is copied as it is.
struct model_format {
  std::string_view name;
  std::string_view standard;
  std::string_view valve;
};
constexpr model_format model_formats[] = {
    {"Standard", "Standard", "Valve"},
    {"Valve", "Standard", "Valve"},
    {"Quake3 (legacy)", "Quake3 (legacy)", "Quake3 (Valve)"},
    {"Quake3 (Valve)", "Quake3 (legacy)", "Quake3 (Valve)"},
    {"Quake3", "Quake3", "Quake3 (Valve)"},
    {"Hexen2", "", ""},
    {"Daikatana", "", ""},
};

// Appends the format line's replacement; returns 0 when the line is copied as it is.
int append_format_line(const marker_model& m, std::string_view text, const char* line_end,
                       std::string& output) {
  std::string_view name = text.substr(format_text.size());
  while (!name.empty() && is_white(name.front())) {
    name.remove_prefix(1);
  }
  while (!name.empty() && is_white(name.back())) {
    name.remove_suffix(1);
  }
  for (const model_format& format : model_formats) {
    if (m.after_game_line && name == format.name) {
      if (format.valve.empty()) {
        return 0;
      }
      output.append("// Format: ");
      output.append(m.output_is_valve ? format.valve : format.standard);
      output.append(line_end);
      return 1;
    }
  }
  output.append(m.output_is_valve ? "// Format: Quake2 (Valve)" : "// Format: Quake2");
  output.append(line_end);
  return 1;
}

void close_held_face(marker_model* m, const std::string& output) {
  if (m->held_face_open) {
    m->held.back().length = output.size() - m->held.back().offset;
    m->held_face_open = 0;
  }
}

constexpr std::string_view valve_mapversion = "\"mapversion\" \"220\"";

void end_hold(marker_model* m, std::string& output, const char* line_end) {
  close_held_face(m, output);
  m->after_game_line = 0;
  if (m->hold == world_keys) {
    output.insert(m->hold_start, std::string(valve_mapversion) + line_end);
    m->mapversion_written = 1;
    m->hold = world_keys_left;
  } else if (m->hold == before_world) {
    m->hold = no_hold;
  }
}

void settle_in_world(marker_model* m, std::string& output) {
  for (std::size_t i = m->held.size(); i-- > 0;) {
    const held_mapversion& h = m->held[i];
    if (i == 0 && m->output_is_valve) {
      output.replace(h.offset + h.value_offset, h.value_length, "220");
      m->mapversion_written = 1;
    } else {
      output.erase(h.offset, h.length);
    }
  }
  m->hold = no_hold;
}

// Returns 1 when a marker rule took the line.
int apply_marker_rules_model(marker_model* m, const input_line& line, int after_game_line,
                             const char* line_end, std::string& output) {
  if (!m->worldspawn_seen) {
    if (is_lone_brace(line.text, '{')) {
      ++m->depth;
    } else if (is_lone_brace(line.text, '}') && m->depth > 0) {
      --m->depth;
    }
  }
  constexpr std::size_t line_room = output_buffer_size + line_buffer_size;
  constexpr std::size_t settle_room = 32;
  if ((m->hold == world_keys || m->hold == before_world) &&
      output.size() - m->hold_start + line_room + settle_room > hold_room) {
    end_hold(m, output, line_end);
  }
  std::size_t value_offset = 0;
  std::size_t value_length = 0;
  if (m->hold == world_keys || m->hold == world_keys_left) {
    if (!is_key_line(line.text)) {
      if (m->hold == world_keys) {
        output.insert(m->hold_start, std::string(valve_mapversion) + line_end);
        m->mapversion_written = 1;
      }
      m->hold = no_hold;
    } else if (find_mapversion_value(line.text, &value_offset, &value_length)) {
      if (!m->mapversion_written) {
        std::string written(line.whole);
        output.append(written.replace(value_offset, value_length, "220"));
        m->mapversion_written = 1;
      }
      m->hold = world_keys_left;
      return 1;
    }
  } else if (m->hold == before_world &&
             (is_lone_brace(line.text, '{') || is_lone_brace(line.text, '}'))) {
    m->hold = no_hold;
  }
  int holds_mapversion = line.text.find(mapversion_text) != line.text.npos;
  if (m->worldspawn_seen && !m->output_is_valve && holds_mapversion) {
    return 1;
  }
  if (line.text.find(worldspawn_text) != std::string_view::npos) {
    if (m->hold == before_world) {
      settle_in_world(m, output);
    }
    output.append(line.whole);
    if (!m->worldspawn_seen) {
      int at_once = m->target == target_automatic && !m->input_is_valve;
      if (m->target == target_valve220 && !m->mapversion_written) {
        at_once = line.line_end_size == 0;
        if (!at_once) {
          m->hold = world_keys;
          m->hold_start = output.size();
        }
      }
      if (at_once && !m->mapversion_written) {
        if (line.line_end_size == 0) {
          output.append(line_end);
        }
        output.append(valve_mapversion);
        output.append(line_end);
        m->mapversion_written = 1;
      }
      if (m->target == target_valve220 && m->hold != world_keys) {
        m->hold = world_keys_left;
      }
    }
    m->worldspawn_seen = 1;
    return 1;
  }
  if (line.text.starts_with(format_text)) {
    marker_model format_state = *m;
    format_state.after_game_line = after_game_line;
    if (!append_format_line(format_state, line.text, line_end, output)) {
      output.append(line.whole);
    }
    return 1;
  }
  int is_candidate = m->output_is_valve
                         ? m->target == target_valve220 &&
                               find_mapversion_value(line.text, &value_offset, &value_length)
                         : holds_mapversion;
  if (!m->worldspawn_seen && m->depth == 1 && is_candidate) {
    if (m->hold == before_world && m->held.size() == max_held_lines) {
      m->hold = no_hold;
    }
    if (m->hold != before_world) {
      m->hold = before_world;
      m->hold_start = output.size();
      m->held.clear();
    }
    m->held.push_back({output.size(), line.whole.size(), value_offset, value_length});
    if (!face_text_of(line.text).empty()) {
      m->held_face_open = 1;  // written converted, by the pass
      return 0;
    }
    output.append(line.whole);
    return 1;
  }
  return 0;
}

int apply_marker_model(marker_model* m, const input_line& line, const char* line_end,
                       std::string& output) {
  close_held_face(m, output);
  int taken = apply_marker_rules_model(m, line, m->after_game_line, line_end, output);
  m->after_game_line = line.text.starts_with("// Game:");
  return taken;
}

// 1 when a face text is in the target layout already.
int in_target(std::string_view face_text, target_layout target) {
  int is_valve = face_text.find('[') != std::string_view::npos;
  return target == target_valve220 ? is_valve : target == target_standard && !is_valve;
}

// A face line that may stand in a brush's run: it fits a piece and holds no quote.
int joins_run(const input_line& line) {
  return line.fits && !face_text_of(line.text).empty() &&
         line.text.find('"') == std::string_view::npos;
}

// The whole numbers of a written standard line: its points, offsets and rotation whole, within
// max_whole_number.
void check_whole_line(std::string_view written, std::string_view face_text) {
  standard_face face;
  if (!read_standard_face(written, &face)) {
    print_text("face text", face_text);
    print_text("written", written);
    fail_invariant("a line written in whole numbers does not read as standard");
  }
  const float fields[] = {face.p1.x, face.p1.y, face.p1.z, face.p2.x, face.p2.y, face.p2.z,
                          face.p3.x, face.p3.y, face.p3.z, face.xoff, face.yoff, face.rotation};
  for (float field : fields) {
    double value = static_cast<double>(field);
    if (!(value == static_cast<double>(static_cast<long long>(value)) &&
          value <= max_whole_number && value >= -max_whole_number)) {
      print_text("face text", face_text);
      print_text("written", written);
      fail_invariant("a line written in whole numbers carries a number that is not whole");
    }
  }
}

// The line with whole numbers, when they are asked for this face line, into output; returns 0
// when the line goes as without them. planes is the brush's, or null.
int append_whole_line(const input_line& line, std::string_view face_text, target_layout target,
                      const brush_planes* planes, std::size_t index, const char* line_end,
                      char* out, std::string& output, face_counts* faces) {
  int is_valve = face_text.find('[') != std::string_view::npos;
  whole_conversion conversion = is_valve && target != target_valve220 ? whole_valve_to_standard
                                : !is_valve && target == target_standard
                                    ? whole_standard_to_standard
                                    : whole_untouched;
  if (conversion == whole_untouched) {
    return 0;
  }
  whole_outcome outcome{};
  std::size_t length = write_whole_face(face_text, conversion, planes, index, out, &outcome);
  std::string_view written(out, length);
  standard_face standard;
  valve_face valve;
  int reads =
      is_valve ? read_valve_face(face_text, &valve) : read_standard_face(face_text, &standard);
  check((outcome.result == whole_unread) == !reads,
        "write_whole_face reads another face line than the reader of its layout");
  if (!is_valve) {
    ++faces->already_in_target;
    faces->in_target_read |= outcome.result != whole_unread;
  } else {
    ++(outcome.result == whole_unread ? faces->unread : faces->from_valve);
  }
  if (outcome.result == whole_unread) {
    check(written == face_text, "a face line that does not read is not written back unchanged");
  }
  if (outcome.result == whole_within || outcome.result == whole_off ||
      outcome.result == whole_no_projection) {
    check_whole_line(written, face_text);
  }
  if (!is_valve && outcome.result == whole_copied) {
    output.append(line.whole);  // its own line end
    return 1;
  }
  output.append(written);
  output.append(line_end);
  return 1;
}

// The runs of a map with whole numbers: where the current run's lines are, and its planes.
struct run_model {
  std::size_t left;   // lines of the current run still to come
  std::size_t index;  // of the next one
  int outgrown;       // the lines after a full run, which go without a polygon
  brush_planes planes;
};

// Before a line: starts the run at it when it begins one, reading the planes of its lines.
void enter_run(run_model* run, std::string_view input, std::size_t begin, const input_line& line) {
  if (!joins_run(line)) {
    run->left = 0;
    run->outgrown = 0;
    return;
  }
  if (run->left > 0 || run->outgrown) {
    return;
  }
  std::vector<std::string_view> texts;
  for (std::size_t at = begin; at < input.size() && texts.size() < max_brush_faces;) {
    input_line next = line_at(input, at);
    if (!joins_run(next)) {
      break;
    }
    texts.push_back(face_text_of(next.text));
    at += next.whole.size();
  }
  read_brush_planes(texts.data(), texts.size(), &run->planes);
  run->left = texts.size();
  run->index = 0;
}

// What the pass must write for input with the options, and the faces it must count.
std::string expected_output(std::string_view input, const convert_options& options,
                            face_counts* faces) {
  target_layout target = options.target;
  // The tool's line end follows the input's first one.
  std::size_t first_line_feed = input.find('\n');
  const char* line_end = first_line_feed != std::string_view::npos && first_line_feed > 0 &&
                                 input[first_line_feed - 1] == '\r'
                             ? "\r\n"
                             : "\n";
  // The input's layout is the layout of its first face line that fits a piece.
  int input_is_valve = 0;
  for (std::size_t begin = 0; begin < input.size();) {
    input_line line = line_at(input, begin);
    begin += line.whole.size();
    std::string_view face_text = line.fits ? face_text_of(line.text) : std::string_view{};
    if (!face_text.empty()) {
      input_is_valve = face_text.find('[') != std::string_view::npos;
      break;
    }
  }

  std::string output;
  marker_model markers{target,
                       input_is_valve,
                       target == target_automatic ? !input_is_valve : target == target_valve220,
                       0,
                       0,
                       no_hold,
                       0,
                       {},
                       0,
                       0,
                       0};
  std::unique_ptr<char[]> converted(new char[output_buffer_size]);
  std::unique_ptr<run_model> run(new run_model{});
  for (std::size_t begin = 0; begin < input.size();) {
    input_line line = line_at(input, begin);
    if (options.whole_numbers) {
      enter_run(run.get(), input, begin, line);
    }
    begin += line.whole.size();
    if (!line.fits) {
      end_hold(&markers, output, line_end);
      output.append(line.whole);
      continue;
    }
    if (apply_marker_model(&markers, line, line_end, output)) {
      continue;
    }
    std::string_view face_text = face_text_of(line.text);
    if (options.whole_numbers && !face_text.empty()) {
      const brush_planes* planes = nullptr;
      std::size_t index = 0;
      if (run->left > 0) {
        planes = &run->planes;
        index = run->index++;
        run->outgrown = --run->left == 0 && run->index == max_brush_faces;
      }
      if (append_whole_line(line, face_text, target, planes, index, line_end, converted.get(),
                            output, faces)) {
        continue;
      }
    }
    if (!face_text.empty() && in_target(face_text, target)) {
      face_counts read{};
      count_face(face_text, &read);
      ++faces->already_in_target;
      faces->in_target_read |= read.unread == 0;
      output.append(line.whole);
      continue;
    }
    if (!face_text.empty()) {
      std::size_t length = face_text.find('[') != std::string_view::npos
                               ? valve_face_to_standard(face_text, converted.get())
                               : standard_face_to_valve(face_text, converted.get());
      output.append(converted.get(), length);
      count_face(face_text, faces);
      output.append(line_end);
      continue;
    }
    output.append(line.whole);
  }
  end_hold(&markers, output, line_end);
  return output;
}

// By line feeds, found by the C library's memchr: the loop stays out of the coverage feedback.
std::size_t count_lines(std::string_view text) {
  std::size_t lines = 0;
  for (std::size_t at = text.find('\n'); at != std::string_view::npos;
       at = text.find('\n', at + 1)) {
    ++lines;
  }
  return lines + (!text.empty() && !text.ends_with('\n'));
}

struct memory_source {
  std::string_view bytes;
  std::size_t offset;
};

ssize_t read_source(void* cookie, char* buffer, std::size_t size) {
  memory_source* source = static_cast<memory_source*>(cookie);
  std::size_t left = source->bytes.size() - source->offset;
  std::size_t count = size < left ? size : left;
  count = count < pipe_read_size ? count : pipe_read_size;
  std::memcpy(buffer, source->bytes.data() + source->offset, count);
  source->offset += count;
  return static_cast<ssize_t>(count);
}

// The pass over input, from a memory stream (seekable) or a cookie stream without a seek
// function (not seekable), into a memory stream; with the tool's own threads, or, when blocks is
// not null, with those workers and blocks. *faces gets the faces the pass counted.
std::string run_pass(std::string_view input, const convert_options& options, int seekable,
                     const pass_threads* blocks, face_counts* faces) {
  std::string bytes(input);
  memory_source source{input, 0};
  std::FILE* in = nullptr;
  if (seekable) {
    in = fmemopen(bytes.data(), bytes.size(), "rb");
  } else {
    cookie_io_functions_t functions{read_source, nullptr, nullptr, nullptr};
    in = fopencookie(&source, "rb", functions);
  }
  check(in != nullptr, "the input stream cannot be opened");
  char* output_data = nullptr;
  std::size_t output_size = 0;
  std::FILE* out = open_memstream(&output_data, &output_size);
  check(out != nullptr, "the output stream cannot be opened");
  pass_result result{};
  if (blocks == nullptr) {
    result = convert_map_stream(in, out, options);
  } else {
    map_input head;
    result = begin_map_input(&head, in);
    if (result.status == pass_completed) {
      result = convert_map_lines_with(&head, out, *blocks, options);
    }
    end_map_input(&head);
  }
  check(result.status == pass_completed, "the pass does not complete on a stream in memory");
  *faces = result.faces;
  check(std::fclose(out) == 0, "the output stream cannot be closed");
  std::string output(output_data, output_size);
  std::free(output_data);
  check(std::fclose(in) == 0, "the input stream cannot be closed");
  return output;
}

// Names the first input line whose output differs from the model's.
[[noreturn]] void report_difference(std::string_view input, std::string_view output,
                                    std::string_view expected, const char* stream) {
  std::size_t at = 0;
  while (at < output.size() && at < expected.size() && output[at] == expected[at]) {
    ++at;
  }
  std::fprintf(stderr, "input of %zu bytes, %s stream: output differs from byte %zu\n",
               input.size(), stream, at);
  std::size_t from = at < 80 ? 0 : at - 80;
  print_text("output around it", output.substr(from, 160));
  print_text("expected", expected.substr(from, 160));
  fail_invariant("the pass does not write what its rules make of the input");
}

void check_counts(const face_counts& faces, const face_counts& expected) {
  check(faces.from_valve == expected.from_valve && faces.from_standard == expected.from_standard &&
            faces.unread == expected.unread &&
            faces.already_in_target == expected.already_in_target &&
            faces.in_target_read == expected.in_target_read,
        "the pass counts other faces than its rules make of the input");
}

void check_pass(std::string_view input, const convert_options& options) {
  face_counts expected_faces{};
  std::string expected = expected_output(input, options, &expected_faces);
  check(count_lines(expected) <= count_lines(input) + 1,
        "the model writes more than one line beyond the input");
  face_counts faces{};
  for (int seekable : {1, 0}) {
    std::string output = run_pass(input, options, seekable, nullptr, &faces);
    check(count_lines(output) <= count_lines(input) + 1,
          "the output has more than one line beyond the input");
    if (output != expected) {
      report_difference(input, output, expected, seekable ? "seekable" : "unseekable");
    }
    check_counts(faces, expected_faces);
  }
  // Blocks of two line pieces, so that a few lines fill one and most inputs reach the workers.
  const pass_threads small_blocks{2, 2 * line_buffer_size};
  std::string output = run_pass(input, options, 1, &small_blocks, &faces);
  if (output != expected) {
    report_difference(input, output, expected, "small blocks");
  }
  check_counts(faces, expected_faces);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // The mode follows from the input's first byte, independent of the heads' remainders.
  const target_layout targets[] = {target_automatic, target_valve220, target_standard};
  int mode = size == 0 ? 0 : data[0];
  convert_options options{0, targets[mode % 3], mode / 3 % 2};
  check_pass(input, options);
  std::size_t remainder = size % head_period;
  if (remainder == short_lines_remainder || remainder == long_line_remainder ||
      remainder == near_hold_remainder) {
    static const std::string short_lines = short_lines_head(short_lines_size);
    static const std::string long_line = long_line_head();
    static const std::string near_hold = short_lines_head(near_hold_size);
    std::string padded = remainder == short_lines_remainder ? short_lines
                         : remainder == long_line_remainder ? long_line
                                                            : near_hold;
    padded.append(input);
    check_pass(padded, options);
  }
  return 0;
}
