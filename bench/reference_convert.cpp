// reference_convert: the same conversion as map220, written the plain way on stdio: fgets into a
// 1024-byte line buffer, sscanf with the two scan templates, snprintf for every number text, the
// same axis derivation and the same layout markers.
//
//   reference_convert IN.map OUT.map
//
// It is the benchmark's baseline and its oracle: on input whose lines fit a line buffer, whose
// texture names and trailing parts fit 127 bytes, and whose numbers are plain (no NaN, no
// integers beyond 2^31, no half numbers such as "1e"), map220 must write the same bytes. Like
// map220 it keeps a CR before a line's LF with the line end and writes its own lines with the
// input's first line end.
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

static_assert(FLT_EVAL_METHOD == 0, "float arithmetic must round to float at every step");

namespace {

constexpr int line_buffer_size = 1024;  // a line piece, its terminating zero included
constexpr int field_size = 128;         // a texture name or trailing part, and its zero
constexpr int number_text_size = 16;
constexpr float integer_tolerance = 0.0001f;
constexpr float length_floor = 1e-5f;

void format_number(float value, char* text) {
  float rounded = std::roundf(value);
  int written;
  if (std::fabs(value - rounded) < integer_tolerance) {
    written = std::snprintf(text, number_text_size, "%d", static_cast<int>(rounded));
  } else if (std::isnan(value)) {
    written = std::snprintf(text, number_text_size, "nan");  // glibc would write "-nan" too
  } else {
    written = std::snprintf(text, number_text_size, "%.3f", static_cast<double>(value));
  }
  if (written < 0 || written >= number_text_size) {
    text[0] = '\0';  // cannot happen for a float; the comparison would show it
  }
}

float normalize3(float& x, float& y, float& z) {
  float length = std::sqrt((x * x + y * y) + z * z);
  if (length > length_floor) {
    x = x / length;
    y = y / length;
    z = z / length;
  }
  return length;
}

void cross3(float ax, float ay, float az, float bx, float by, float bz, float& ox, float& oy,
            float& oz) {
  ox = ay * bz - az * by;
  oy = az * bx - ax * bz;
  oz = ax * by - ay * bx;
}

// The fallback: the face text up to its line feed, as it was.
void copy_unparsed(const char* face, char* out) {
  std::size_t length = std::strcspn(face, "\n");
  std::memcpy(out, face, length);
  out[length] = '\0';
}

void standard_to_valve(const char* face, char* out) {
  float p[9];
  char texture[field_size];
  float xoff, yoff, rotation, xscale, yscale;
  char trailing[field_size] = "";
  int fields =
      std::sscanf(face, "( %f %f %f ) ( %f %f %f ) ( %f %f %f ) %127s %f %f %f %f %f %127[^\n]",
                  &p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6], &p[7], &p[8], texture, &xoff,
                  &yoff, &rotation, &xscale, &yscale, trailing);
  if (fields < 15) {
    copy_unparsed(face, out);
    return;
  }
  float e1x = p[3] - p[0], e1y = p[4] - p[1], e1z = p[5] - p[2];
  float e2x = p[6] - p[0], e2y = p[7] - p[1], e2z = p[8] - p[2];
  float nx, ny, nz;
  cross3(e1x, e1y, e1z, e2x, e2y, e2z, nx, ny, nz);
  normalize3(nx, ny, nz);
  float ux = e1x, uy = e1y, uz = e1z;
  normalize3(ux, uy, uz);
  float vx, vy, vz;
  cross3(nx, ny, nz, ux, uy, uz, vx, vy, vz);
  normalize3(vx, vy, vz);

  const float numbers[] = {p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7],     p[8],   ux,
                           uy,   uz,   xoff, vx,   vy,   vz,   yoff, rotation, xscale, yscale};
  char n[20][number_text_size];
  for (int i = 0; i < 20; ++i) {
    format_number(numbers[i], n[i]);
  }
  int written = std::snprintf(
      out, line_buffer_size,
      "( %s %s %s ) ( %s %s %s ) ( %s %s %s ) %s [ %s %s %s %s ] [ %s %s %s %s ] %s %s "
      "%s %s",
      n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8], texture, n[9], n[10], n[11], n[12],
      n[13], n[14], n[15], n[16], n[17], n[18], n[19], trailing);
  if (written < 0) {
    out[0] = '\0';  // cannot happen; the comparison with map220 would show it
  }
}

void valve_to_standard(const char* face, char* out) {
  float p[9];
  char texture[field_size];
  float u[3], v[3];
  float xoff, yoff, rotation, xscale, yscale;
  char trailing[field_size] = "";
  int fields = std::sscanf(face,
                           "( %f %f %f ) ( %f %f %f ) ( %f %f %f ) %127s [ %f %f %f %f ] "
                           "[ %f %f %f %f ] %f %f %f %127[^\n]",
                           &p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6], &p[7], &p[8], texture,
                           &u[0], &u[1], &u[2], &xoff, &v[0], &v[1], &v[2], &yoff, &rotation,
                           &xscale, &yscale, trailing);
  if (fields < 21) {
    copy_unparsed(face, out);
    return;
  }
  const float numbers[] = {p[0], p[1], p[2], p[3], p[4],     p[5],   p[6],
                           p[7], p[8], xoff, yoff, rotation, xscale, yscale};
  char n[14][number_text_size];
  for (int i = 0; i < 14; ++i) {
    format_number(numbers[i], n[i]);
  }
  int written = std::snprintf(out, line_buffer_size,
                              "( %s %s %s ) ( %s %s %s ) ( %s %s %s ) %s %s %s %s %s %s %s", n[0],
                              n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8], texture, n[9], n[10],
                              n[11], n[12], n[13], trailing);
  if (written < 0) {
    out[0] = '\0';  // cannot happen; the comparison with map220 would show it
  }
}

// The face text of a line, from its first byte that is not white space when that is "(".
const char* find_face(const char* line) {
  while (*line != '\0' && std::isspace(static_cast<unsigned char>(*line))) {
    ++line;
  }
  return *line == '(' ? line : nullptr;
}

// 1 when the input's first face line holds a "[". Read through a stream of its own.
int detect_valve_format(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    return 0;
  }
  char piece[line_buffer_size];
  int input_is_valve = 0;
  while (std::fgets(piece, sizeof piece, file) != nullptr) {
    const char* face = find_face(piece);
    if (face != nullptr) {
      input_is_valve = std::strchr(face, '[') != nullptr;
      break;
    }
  }
  (void)std::fclose(file);  // only read from
  return input_is_valve;
}

// The output, and the lines held in it while a Valve 220 map's world entity may still hold a
// "mapversion" line before its classname line: a standard map has no such key, so the world's
// ones go once its classname line comes; an entity that opens first, or too many lines, end the
// hold with the lines kept as they are.
constexpr std::size_t hold_size = 16 * 1024;
constexpr int max_held_versions = 16;
struct output {
  std::FILE* file;
  int holding;
  char held[hold_size];
  std::size_t held_size;
  std::size_t version_start[max_held_versions];  // the "mapversion" lines held
  std::size_t version_size[max_held_versions];
  int version_count;
};

int flush_held(output* out) {
  out->holding = 0;
  return std::fwrite(out->held, 1, out->held_size, out->file) == out->held_size;
}

int put(const char* text, output* out) {
  std::size_t size = std::strlen(text);
  if (out->holding && out->held_size + size > hold_size && !flush_held(out)) {
    return 0;
  }
  if (!out->holding) {
    return std::fputs(text, out->file) != EOF;
  }
  std::memcpy(out->held + out->held_size, text, size);
  out->held_size += size;
  return 1;
}

int hold_version_line(const char* piece, output* out) {
  if (!out->holding) {
    out->holding = 1;
    out->held_size = 0;
    out->version_count = 0;
  }
  if (out->version_count == max_held_versions) {
    return flush_held(out) && put(piece, out);
  }
  std::size_t start = out->held_size;
  int ok = put(piece, out);
  if (out->holding) {  // not flushed for want of room
    out->version_start[out->version_count] = start;
    out->version_size[out->version_count] = out->held_size - start;
    ++out->version_count;
  }
  return ok;
}

// The world's classname line has come: its "mapversion" lines held go, the rest is written.
int drop_held_versions(output* out) {
  for (int i = out->version_count; i-- > 0;) {
    std::size_t end = out->version_start[i] + out->version_size[i];
    std::memmove(out->held + out->version_start[i], out->held + end, out->held_size - end);
    out->held_size -= out->version_size[i];
  }
  return flush_held(out);
}

int is_opening_brace(const char* line) {
  while (std::isspace(static_cast<unsigned char>(*line))) {
    ++line;
  }
  if (*line++ != '{') {
    return 0;
  }
  while (std::isspace(static_cast<unsigned char>(*line))) {
    ++line;
  }
  return *line == '\0';
}

int convert(std::FILE* in, output* out, int input_is_valve) {
  char piece[line_buffer_size];
  char line[line_buffer_size];
  char converted[line_buffer_size];
  const char* line_end = nullptr;  // the input's first line end, once seen
  int worldspawn_seen = 0;
  int mapversion_written = 0;
  while (std::fgets(piece, sizeof piece, in) != nullptr) {
    std::size_t length = std::strlen(piece);
    int has_line_feed = length > 0 && piece[length - 1] == '\n';
    std::memcpy(line, piece, length + 1);
    if (has_line_feed) {
      line[--length] = '\0';
      int has_cr = length > 0 && line[length - 1] == '\r';
      if (has_cr) {
        line[--length] = '\0';
      }
      if (line_end == nullptr) {
        line_end = has_cr ? "\r\n" : "\n";
      }
    }
    const char* end_text = line_end != nullptr ? line_end : "\n";
    int ok = 1;
    int holds_version = std::strstr(line, "\"mapversion\"") != nullptr;
    if (worldspawn_seen && input_is_valve && holds_version) {
      continue;
    }
    if (out->holding && is_opening_brace(line)) {
      ok = flush_held(out);  // another entity's lines
    }
    const char* face = find_face(line);
    if (!worldspawn_seen && input_is_valve && holds_version) {
      ok = ok && hold_version_line(piece, out);
    } else if (std::strstr(line, "\"classname\" \"worldspawn\"") != nullptr) {
      ok = ok && (!out->holding || drop_held_versions(out));
      ok = ok && put(piece, out);
      if (!input_is_valve && !mapversion_written) {
        ok = ok && (has_line_feed || put(end_text, out));
        ok = ok && put("\"mapversion\" \"220\"", out) && put(end_text, out);
        mapversion_written = 1;
      }
      worldspawn_seen = 1;
    } else if (std::strncmp(line, "// Format:", 10) == 0) {
      ok = ok && put(input_is_valve ? "// Format: Quake2" : "// Format: Quake2 (Valve)", out) &&
           put(end_text, out);
    } else if (face != nullptr) {
      if (std::strchr(face, '[') != nullptr) {
        valve_to_standard(face, converted);
      } else {
        standard_to_valve(face, converted);
      }
      ok = ok && put(converted, out) && put(end_text, out);
    } else {
      ok = ok && put(piece, out);
    }
    if (!ok) {
      (void)std::fputs("reference_convert: cannot write the output map\n", stderr);
      return 0;
    }
  }
  if (std::ferror(in)) {
    (void)std::fputs("reference_convert: cannot read the input map\n", stderr);
    return 0;
  }
  if (out->holding && !flush_held(out)) {
    (void)std::fputs("reference_convert: cannot write the output map\n", stderr);
    return 0;
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    (void)std::fputs("usage: reference_convert IN.map OUT.map\n", stderr);
    return 2;
  }
  int input_is_valve = detect_valve_format(argv[1]);
  std::FILE* in = std::fopen(argv[1], "rb");
  std::FILE* out = in != nullptr ? std::fopen(argv[2], "wb") : nullptr;
  if (in == nullptr || out == nullptr) {
    (void)std::fputs("reference_convert: cannot open the map files\n", stderr);
    return 1;
  }
  static output held_output;  // the hold is too large for the stack of every platform
  held_output.file = out;
  int converted = convert(in, &held_output, input_is_valve);
  (void)std::fclose(in);
  if (std::fclose(out) != 0 && converted) {
    (void)std::fputs("reference_convert: cannot write the output map\n", stderr);
    converted = 0;
  }
  return converted ? 0 : 1;
}
