#include "map_properties.h"

#include <cmath>
#include <string_view>
#include <vector>

#include "face_line.h"

namespace {

struct text_line {
  std::string_view text;      // without its line end
  std::string_view line_end;  // "\r\n", "\n" or ""
};

std::vector<text_line> split_lines(const std::string& bytes) {
  std::vector<text_line> lines;
  std::size_t begin = 0;
  while (begin < bytes.size()) {
    std::size_t line_feed = bytes.find('\n', begin);
    std::size_t end = line_feed == std::string::npos ? bytes.size() : line_feed;
    std::size_t text_end = end;
    if (line_feed != std::string::npos && end > begin && bytes[end - 1] == '\r') {
      --text_end;
    }
    std::size_t next = line_feed == std::string::npos ? bytes.size() : line_feed + 1;
    lines.push_back({std::string_view(bytes).substr(begin, text_end - begin),
                     std::string_view(bytes).substr(text_end, next - text_end)});
    begin = next;
  }
  return lines;
}

int fits_piece(const text_line& line) {
  return line.line_end.empty() ? line.text.size() <= 1023 : line.text.size() <= 1022;
}

std::string_view face_text_of(const text_line& line) {
  if (!fits_piece(line)) {
    return {};
  }
  std::size_t first = line.text.find_first_not_of(" \t\n\v\f\r");
  if (first == std::string_view::npos || line.text[first] != '(') {
    return {};
  }
  return line.text.substr(first);
}

int contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

const std::string_view worldspawn = "\"classname\" \"worldspawn\"";
const std::string_view mapversion = "\"mapversion\"";

int is_format_line(const text_line& line) {
  return fits_piece(line) && line.text.substr(0, 10) == "// Format:";
}

// What the name of a format line after a game line becomes in the layout given: the name of
// that game's format in it, the name itself where the game has no other (Hexen2, Daikatana), and
// "" for a name written as Quake 2's.
std::string_view game_format_in(std::string_view name, int to_valve) {
  if (name == "Hexen2" || name == "Daikatana") {
    return name;
  }
  if (name == "Standard" || name == "Valve") {
    return to_valve ? "Valve" : "Standard";
  }
  if (name == "Quake3 (legacy)" || name == "Quake3 (Valve)") {
    return to_valve ? "Quake3 (Valve)" : "Quake3 (legacy)";
  }
  if (name == "Quake3") {
    return to_valve ? "Quake3 (Valve)" : "Quake3";
  }
  return "";
}

// The name of the format line in[i], blanks trimmed, when a game line stands before it; else "".
std::string_view game_format_name(const std::vector<text_line>& in, std::size_t i) {
  if (i == 0 || !fits_piece(in[i - 1]) || in[i - 1].text.substr(0, 8) != "// Game:") {
    return "";
  }
  std::string_view name = in[i].text.substr(10);
  std::size_t first = name.find_first_not_of(" \t\n\v\f\r");
  if (first == std::string_view::npos) {
    return "";
  }
  name = name.substr(first);
  return name.substr(0, name.find_last_not_of(" \t\n\v\f\r") + 1);
}

// The format line in[i] converted to the layout given, and back once more when back is 1.
std::string converted_format_line(const std::vector<text_line>& in, std::size_t i, int to_valve,
                                  int back) {
  std::string_view name = game_format_name(in, i);
  std::string_view written = game_format_in(name, back ? !to_valve : to_valve);
  if (back && !written.empty()) {
    written = game_format_in(written, to_valve);
  }
  if (written.empty()) {
    return to_valve ? "// Format: Quake2 (Valve)" : "// Format: Quake2";
  }
  if (written == "Hexen2" || written == "Daikatana") {
    return std::string(in[i].text);  // copied as it is
  }
  return "// Format: " + std::string(written);
}

// Equal to the printed precision: a number text is the value to three decimals, or the integer
// within 0.0001, read back as a float.
int same_number(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) {
    return std::isnan(a) && std::isnan(b);
  }
  if (std::isinf(a) || std::isinf(b)) {
    return a == b;
  }
  double tolerance = 0.00051 + std::fabs(static_cast<double>(a)) * 2e-7;
  return std::fabs(static_cast<double>(a) - static_cast<double>(b)) <= tolerance;
}

// The fields both layouts share, as one list.
struct common_fields {
  float numbers[14];
  std::string_view texture;
  std::string_view trailing;
};

common_fields fields_of(const standard_face& f) {
  return {{f.p1.x, f.p1.y, f.p1.z, f.p2.x, f.p2.y, f.p2.z, f.p3.x, f.p3.y, f.p3.z, f.xoff, f.yoff,
           f.rotation, f.xscale, f.yscale},
          f.texture,
          f.trailing};
}

common_fields fields_of(const valve_face& f) {
  return {{f.p1.x, f.p1.y, f.p1.z, f.p2.x, f.p2.y, f.p2.z, f.p3.x, f.p3.y, f.p3.z, f.xoff, f.yoff,
           f.rotation, f.xscale, f.yscale},
          f.texture,
          f.trailing};
}

std::string compare_fields(const common_fields& a, const common_fields& b) {
  if (a.texture != b.texture) {
    return "texture changed";
  }
  if (a.trailing != b.trailing) {
    return "trailing part changed";
  }
  for (int i = 0; i < 14; ++i) {
    if (!same_number(a.numbers[i], b.numbers[i])) {
      return "number " + std::to_string(i) + " changed";
    }
  }
  return "";
}

double dot(const vector3& a, const double b[3]) {
  return static_cast<double>(a.x) * b[0] + static_cast<double>(a.y) * b[1] +
         static_cast<double>(a.z) * b[2];
}

double length_of(const vector3& v) {
  const double d[3] = {v.x, v.y, v.z};
  return std::sqrt(dot(v, d));
}

// The axes of a face with a proper first edge and normal: u_axis along the edge, v_axis at a right
// angle to it in the plane, both of unit length (to the three printed decimals).
std::string check_axes(const valve_face& face) {
  const double e1[3] = {static_cast<double>(face.p2.x) - static_cast<double>(face.p1.x),
                        static_cast<double>(face.p2.y) - static_cast<double>(face.p1.y),
                        static_cast<double>(face.p2.z) - static_cast<double>(face.p1.z)};
  const double e2[3] = {static_cast<double>(face.p3.x) - static_cast<double>(face.p1.x),
                        static_cast<double>(face.p3.y) - static_cast<double>(face.p1.y),
                        static_cast<double>(face.p3.z) - static_cast<double>(face.p1.z)};
  double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                 e1[0] * e2[1] - e1[1] * e2[0]};
  double e1_length = std::sqrt(e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2]);
  double n_length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (!(e1_length > 0.01 && n_length > 0.01 * e1_length)) {
    return "";  // degenerate: the axes are what the length floor leaves
  }
  const double unit_e1[3] = {e1[0] / e1_length, e1[1] / e1_length, e1[2] / e1_length};
  const double unit_n[3] = {n[0] / n_length, n[1] / n_length, n[2] / n_length};
  const double tolerance = 0.004;  // three printed decimals on each component
  if (std::fabs(length_of(face.u_axis) - 1.0) > tolerance ||
      std::fabs(length_of(face.v_axis) - 1.0) > tolerance) {
    return "texture axis not of unit length";
  }
  if (std::fabs(dot(face.u_axis, unit_e1) - 1.0) > tolerance) {
    return "u_axis not along the first edge";
  }
  if (std::fabs(dot(face.v_axis, unit_e1)) > tolerance ||
      std::fabs(dot(face.v_axis, unit_n)) > tolerance) {
    return "v_axis not at a right angle to the edge in the plane";
  }
  return "";
}

// A face line and what the tool wrote for it.
std::string check_face(std::string_view face_text, std::string_view written, int* converted) {
  *converted = 0;
  if (face_text.find('[') != std::string_view::npos) {
    valve_face valve;
    if (!read_valve_face(face_text, &valve)) {
      return written == face_text ? "" : "unreadable Valve 220 face not kept";
    }
    standard_face standard;
    if (!read_standard_face(written, &standard)) {
      return "Valve 220 face not written in the standard layout";
    }
    *converted = 1;
    return compare_fields(fields_of(valve), fields_of(standard));
  }
  standard_face standard;
  if (!read_standard_face(face_text, &standard)) {
    return written == face_text ? "" : "unreadable standard face not kept";
  }
  valve_face valve;
  if (!read_valve_face(written, &valve)) {
    return "standard face not written in the Valve 220 layout";
  }
  *converted = 1;
  std::string problem = compare_fields(fields_of(standard), fields_of(valve));
  return problem.empty() ? check_axes(valve) : problem;
}

int first_face_is_valve(const std::vector<text_line>& lines) {
  for (const text_line& line : lines) {
    std::string_view face = face_text_of(line);
    if (!face.empty()) {
      return face.find('[') != std::string_view::npos;
    }
  }
  return 0;
}

int is_lone_brace(const text_line& line, char brace) {
  std::size_t first = line.text.find_first_not_of(" \t\n\v\f\r");
  return first != std::string_view::npos && line.text[first] == brace &&
         line.text.find_first_not_of(" \t\n\v\f\r", first + 1) == std::string_view::npos;
}

// For each line: 1 when it holds "mapversion" in the world entity before the first worldspawn
// line, among its keys: after the last lone "{" or "}" line before that one, when the lone "{"
// lines before it are one more than the lone "}" lines; such lines go on the way to standard.
std::vector<int> world_head_mapversions(const std::vector<text_line>& lines) {
  std::vector<int> marked(lines.size(), 0);
  std::size_t entity_start = 0;
  int depth = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!fits_piece(lines[i])) {
      continue;
    }
    if (contains(lines[i].text, worldspawn)) {
      for (std::size_t j = entity_start; j < i && depth == 1; ++j) {
        marked[j] = fits_piece(lines[j]) && contains(lines[j].text, mapversion);
      }
      break;
    }
    if (is_lone_brace(lines[i], '{')) {
      entity_start = i + 1;
      ++depth;
    } else if (is_lone_brace(lines[i], '}')) {
      entity_start = i + 1;
      depth -= depth > 0 ? 1 : 0;
    }
  }
  return marked;
}

std::string at_line(std::size_t index, const std::string& problem) {
  return "line " + std::to_string(index + 1) + ": " + problem;
}

std::string_view tool_line_end(const std::vector<text_line>& lines) {
  for (const text_line& line : lines) {
    if (!line.line_end.empty()) {
      return line.line_end;
    }
  }
  return "\n";
}

}  // namespace

map_check check_conversion(const std::string& original, const std::string& converted) {
  std::vector<text_line> in = split_lines(original);
  std::vector<text_line> out = split_lines(converted);
  int input_is_valve = first_face_is_valve(in);
  std::string_view line_end = tool_line_end(in);
  std::vector<int> world_head = world_head_mapversions(in);
  int worldspawn_seen = 0;
  int mapversion_written = 0;
  map_check check;
  for (const text_line& line : in) {
    std::string_view face = face_text_of(line);
    if (!face.empty()) {
      standard_face standard;
      valve_face valve;
      check.first_face_in_a_layout = face.find('[') != std::string_view::npos
                                         ? read_valve_face(face, &valve)
                                         : read_standard_face(face, &standard);
      break;
    }
  }
  std::size_t o = 0;
  auto expect_line = [&](std::size_t i, std::string_view text, std::string_view end) {
    if (o >= out.size()) {
      check.problem = at_line(i, "missing in the output");
      return 0;
    }
    if (out[o].text != text || out[o].line_end != end) {
      check.problem = at_line(i, "became \"" + std::string(out[o].text) + "\"");
      return 0;
    }
    ++o;
    return 1;
  };
  for (std::size_t i = 0; i < in.size(); ++i) {
    const text_line& line = in[i];
    int fits = fits_piece(line);
    if (fits && (worldspawn_seen || world_head[i]) && input_is_valve &&
        contains(line.text, mapversion)) {
      continue;
    }
    if (fits && contains(line.text, worldspawn)) {
      if (!expect_line(i, line.text, line.line_end)) {
        return check;
      }
      if (!input_is_valve && !mapversion_written) {
        if (!expect_line(i, "\"mapversion\" \"220\"", line_end)) {
          return check;
        }
        mapversion_written = 1;
      }
      worldspawn_seen = 1;
      continue;
    }
    if (is_format_line(line)) {
      std::string written = converted_format_line(in, i, !input_is_valve, 0);
      std::string_view name = game_format_name(in, i);
      int kept = name == "Hexen2" || name == "Daikatana";
      if (!expect_line(i, written, kept ? line.line_end : line_end)) {
        return check;
      }
      continue;
    }
    std::string_view face = face_text_of(line);
    if (face.empty()) {
      if (!expect_line(i, line.text, line.line_end)) {
        return check;
      }
      continue;
    }
    if (o >= out.size() || out[o].line_end != line_end) {
      check.problem = at_line(i, "face line missing or without the tool's line end");
      return check;
    }
    int converted_face = 0;
    std::string problem = check_face(face, out[o].text, &converted_face);
    if (!problem.empty()) {
      check.problem = at_line(i, problem);
      return check;
    }
    check.converted_faces += static_cast<std::size_t>(converted_face);
    ++o;
  }
  if (o != out.size()) {
    check.problem = "the output has " + std::to_string(out.size() - o) + " lines more";
  }
  return check;
}

std::string check_round_trip(const std::string& original, const std::string& back) {
  std::vector<text_line> in = split_lines(original);
  std::vector<text_line> out = split_lines(back);
  int input_is_valve = first_face_is_valve(in);
  // The marker lines are checked on their own below; every other line must correspond.
  auto is_marker = [](const text_line& line) {
    return fits_piece(line) && (contains(line.text, mapversion) || is_format_line(line));
  };
  std::size_t o = 0;
  for (std::size_t i = 0; i < in.size(); ++i, ++o) {
    if (is_marker(in[i])) {
      --o;
      continue;
    }
    while (o < out.size() && is_marker(out[o])) {
      ++o;
    }
    if (o >= out.size()) {
      return at_line(i, "missing after the round trip");
    }
    std::string_view face = face_text_of(in[i]);
    if (face.empty()) {
      if (out[o].text != in[i].text || out[o].line_end != in[i].line_end) {
        return at_line(i, "became \"" + std::string(out[o].text) + "\"");
      }
      continue;
    }
    standard_face s_in, s_out;
    valve_face v_in, v_out;
    std::string problem;
    if (face.find('[') != std::string_view::npos) {
      if (!read_valve_face(face, &v_in)) {
        problem = out[o].text == face ? "" : "unreadable face not kept";
      } else if (!read_valve_face(out[o].text, &v_out)) {
        problem = "Valve 220 face not Valve 220 after the round trip";
      } else {
        problem = compare_fields(fields_of(v_in), fields_of(v_out));
      }
    } else if (!read_standard_face(face, &s_in)) {
      problem = out[o].text == face ? "" : "unreadable face not kept";
    } else if (!read_standard_face(out[o].text, &s_out)) {
      problem = "standard face not standard after the round trip";
    } else {
      problem = compare_fields(fields_of(s_in), fields_of(s_out));
    }
    if (!problem.empty()) {
      return at_line(i, problem);
    }
  }
  while (o < out.size() && is_marker(out[o])) {
    ++o;
  }
  if (o != out.size()) {
    return "the round trip added " + std::to_string(out.size() - o) + " lines";
  }

  // The markers: the header follows the original's layout; a "mapversion" line before the first
  // worldspawn line is copied both ways unless it stands in the world entity, those after it and
  // those in the world entity are dropped on the way to the standard layout, and the way to
  // Valve 220 puts one right after the worldspawn line.
  std::vector<int> world_head = world_head_mapversions(in);
  std::vector<std::string> expected;
  std::vector<std::string> found;
  int worldspawn_seen = 0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const text_line& line = in[i];
    if (is_format_line(line)) {
      expected.push_back(converted_format_line(in, i, input_is_valve, 1));
    } else if (fits_piece(line) && contains(line.text, mapversion) && !worldspawn_seen &&
               !world_head[i]) {
      expected.push_back(std::string(line.text));
    }
    if (fits_piece(line) && contains(line.text, worldspawn) && !worldspawn_seen) {
      worldspawn_seen = 1;
      if (input_is_valve) {
        expected.push_back("\"mapversion\" \"220\"");
      }
    }
  }
  for (const text_line& line : out) {
    if (is_marker(line)) {
      found.push_back(std::string(line.text));
    }
  }
  if (expected != found) {
    return "the markers are not the original's";
  }
  return "";
}
