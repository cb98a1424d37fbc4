// generate_map: writes a large, made-up but realistic map for the benchmark.
//
//   generate_map [--valve] [--crlf] [--seed N] SIZE_BYTES OUT.map
//
// A worldspawn with "// Game:" and "// Format:" header comments, then point entities and brush
// entities, every brush six faces: boxes, wedges (a box with a slanted top) and boxes turned about
// the vertical axis, whose side planes are slanted. Textures, offsets, rotations, scales and the
// Quake 2 trailing numbers ("contents flags value") are drawn at random. With --valve the faces
// are written in the Valve 220 layout with axes as an editor writes them ("0.707107"), and the
// worldspawn carries "mapversion" "220". The same seed gives the same bytes, and the same brushes
// in both layouts. The file stops at the first brush or entity boundary past SIZE_BYTES.
//
// Every number stays where the tool and a printf/scanf based converter agree: no NaN, no
// infinities, no integers beyond 2^31, no "1e"-like half numbers, and every line is far shorter
// than a line piece.
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// splitmix64: small, fast and the same on every machine.
struct random_source {
  std::uint64_t state;
};

std::uint64_t next_random(random_source* random) {
  std::uint64_t z = (random->state += 0x9e3779b97f4a7c15u);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
  return z ^ (z >> 31);
}

// A whole number in [low, high].
int random_int(random_source* random, int low, int high) {
  std::uint64_t span = static_cast<std::uint64_t>(high - low) + 1;
  return low + static_cast<int>(next_random(random) % span);
}

// 1 with the given chance in percent.
int chance(random_source* random, int percent) {
  return random_int(random, 0, 99) < percent;
}

template <std::size_t count>
const char* pick(random_source* random, const char* const (&words)[count]) {
  return words[random_int(random, 0, static_cast<int>(count) - 1)];
}

// snprintf into a buffer that is large enough by construction: a failure or a cut text would be
// a bug in this program, and it stops here rather than write a wrong map.
[[gnu::format(printf, 3, 4)]] void print_into(char* buffer, std::size_t size, const char* format,
                                              ...) {
  std::va_list arguments;
  va_start(arguments, format);
  int length = std::vsnprintf(buffer, size, format, arguments);
  va_end(arguments);
  if (length < 0 || static_cast<std::size_t>(length) >= size) {
    (void)std::fputs("generate_map: a text does not fit its buffer\n", stderr);
    std::abort();
  }
}

struct map_writer {
  std::FILE* file;
  const char* line_end;
  unsigned long long written;
  int failed;
};

void put_text(map_writer* writer, const char* text) {
  std::size_t length = std::strlen(text);
  if (std::fwrite(text, 1, length, writer->file) != length) {
    writer->failed = 1;
  }
  writer->written += length;
}

void put_line(map_writer* writer, const char* text) {
  put_text(writer, text);
  put_text(writer, writer->line_end);
}

// Appends a number the way map editors write them: a whole number as an integer, anything else
// with up to `decimals` decimals and no trailing zeros ("0.5", "-0.707107", "22.5").
void append_number(char* line, std::size_t size, double value, int decimals) {
  std::size_t used = std::strlen(line);
  char text[64];
  double rounded = std::round(value);
  if (std::fabs(value - rounded) < 0.5 * std::pow(10.0, -decimals)) {
    print_into(text, sizeof text, "%.0f", rounded);
  } else {
    print_into(text, sizeof text, "%.*f", decimals, value);
    std::size_t length = std::strlen(text);
    while (text[length - 1] == '0') {
      text[--length] = '\0';
    }
  }
  print_into(line + used, size - used, "%s%s", used > 0 ? " " : "", text);
}

void append_text(char* line, std::size_t size, const char* text) {
  std::size_t used = std::strlen(line);
  print_into(line + used, size - used, "%s%s", used > 0 ? " " : "", text);
}

struct point {
  double x;
  double y;
  double z;
};

struct plane_points {
  point p[3];
};

point make_point(double x, double y, double z) {
  return point{x, y, z};
}

// A coordinate as it lands in the file: most editors snap slanted planes to whole units, some
// keep their fractions.
double snap(random_source* random, double value, int keep_fraction) {
  if (!keep_fraction) {
    return std::round(value);
  }
  return chance(random, 50) ? std::round(value * 8.0) / 8.0 : value;
}

const char* const texture_folders[] = {"e1u1", "e1u2", "e1u3", "e2u1",    "e2u2",
                                       "e3u1", "k_sr", "k_pv", "k_steel", "k_rc"};
const char* const texture_words[] = {"floor", "wall",  "crate", "metal", "trim", "brick",
                                     "grate", "plank", "light", "pipe",  "door", "window"};

struct texture_fields {
  char name[64];
  int xoff;
  int yoff;
  double rotation;
  double xscale;
  double yscale;
  const char* trailing;  // nullptr: the face has no trailing numbers
};

void draw_texture(random_source* random, texture_fields* texture) {
  if (chance(random, 3)) {
    print_into(texture->name, sizeof texture->name, "%s", chance(random, 50) ? "clip" : "sky1");
  } else {
    print_into(texture->name, sizeof texture->name, "%s/%s%d_%d", pick(random, texture_folders),
               pick(random, texture_words), random_int(random, 1, 9), random_int(random, 1, 8));
  }
  texture->xoff = chance(random, 60) ? 0 : random_int(random, -256, 256);
  texture->yoff = chance(random, 60) ? 0 : random_int(random, -256, 256);
  static const double rotations[] = {0, 0, 0, 0, 90, 180, 270, 45, -90, 22.5, 12.34};
  texture->rotation = rotations[random_int(random, 0, 10)];
  static const double scales[] = {1, 1, 1, 0.5, 0.5, 0.25, 2, 1.5, 0.75, -1, 0.333333};
  texture->xscale = scales[random_int(random, 0, 10)];
  texture->yscale = chance(random, 70) ? texture->xscale : scales[random_int(random, 0, 10)];
  static const char* const trailings[] = {"0 0 0",   "0 0 0",  "0 0 0",  "0 0 0",         "0 0 0",
                                          "1 0 0",   "0 1 0",  "0 4 0",  "134217728 0 0", "8 0 0",
                                          "0 0 300", "32 0 0", "0 16 0", "0 0 0"};
  texture->trailing = chance(random, 4) ? nullptr : pick(random, trailings);
}

double length3(point v) {
  return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

point cross(point a, point b) {
  return make_point(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

point unit(point v) {
  double length = length3(v);
  return length > 0 ? make_point(v.x / length, v.y / length, v.z / length) : v;
}

// Valve 220 axes as an editor leaves them: along the first edge and across it in the plane,
// turned by the face's rotation. A component that is a rounding error below zero comes out as
// "-0", as in files that real editors write.
void append_valve_axes(char* line, std::size_t size, const plane_points& plane,
                       const texture_fields& texture) {
  point e1 = make_point(plane.p[1].x - plane.p[0].x, plane.p[1].y - plane.p[0].y,
                        plane.p[1].z - plane.p[0].z);
  point e2 = make_point(plane.p[2].x - plane.p[0].x, plane.p[2].y - plane.p[0].y,
                        plane.p[2].z - plane.p[0].z);
  point n = unit(cross(e1, e2));
  point u = unit(e1);
  point v = unit(cross(n, u));
  double angle = texture.rotation * 3.14159265358979323846 / 180.0;
  double c = std::cos(angle);
  double s = std::sin(angle);
  point ru = make_point(c * u.x + s * v.x, c * u.y + s * v.y, c * u.z + s * v.z);
  point rv = make_point(c * v.x - s * u.x, c * v.y - s * u.y, c * v.z - s * u.z);
  const point axes[2] = {ru, rv};
  const int offsets[2] = {texture.xoff, texture.yoff};
  for (int i = 0; i < 2; ++i) {
    append_text(line, size, "[");
    const double components[3] = {axes[i].x, axes[i].y, axes[i].z};
    for (double component : components) {
      if (std::fabs(component) < 5e-7 && std::signbit(component)) {
        append_text(line, size, "-0");
      } else {
        append_number(line, size, component, 6);
      }
    }
    append_number(line, size, offsets[i], 6);
    append_text(line, size, "]");
  }
}

void put_face(map_writer* writer, random_source* random, const plane_points& plane, int valve) {
  texture_fields texture;
  draw_texture(random, &texture);
  char line[512] = "";
  for (const point& p : plane.p) {
    append_text(line, sizeof line, "(");
    append_number(line, sizeof line, p.x, 6);
    append_number(line, sizeof line, p.y, 6);
    append_number(line, sizeof line, p.z, 6);
    append_text(line, sizeof line, ")");
  }
  append_text(line, sizeof line, texture.name);
  if (valve) {
    append_valve_axes(line, sizeof line, plane, texture);
  } else {
    append_number(line, sizeof line, texture.xoff, 6);
    append_number(line, sizeof line, texture.yoff, 6);
  }
  append_number(line, sizeof line, texture.rotation, 6);
  append_number(line, sizeof line, texture.xscale, 6);
  append_number(line, sizeof line, texture.yscale, 6);
  if (texture.trailing != nullptr) {
    append_text(line, sizeof line, texture.trailing);
  }
  put_line(writer, line);
}

// The six planes of a box from (x0 y0 z0) to (x1 y1 z1), each by three of its corners.
void box_planes(double x0, double y0, double z0, double x1, double y1, double z1,
                plane_points planes[6]) {
  planes[0] = {{make_point(x0, y0, z0), make_point(x0, y1, z0), make_point(x0, y0, z1)}};
  planes[1] = {{make_point(x0, y0, z0), make_point(x0, y0, z1), make_point(x1, y0, z0)}};
  planes[2] = {{make_point(x0, y0, z0), make_point(x1, y0, z0), make_point(x0, y1, z0)}};
  planes[3] = {{make_point(x1, y1, z1), make_point(x0, y1, z1), make_point(x1, y1, z0)}};
  planes[4] = {{make_point(x1, y1, z1), make_point(x1, y0, z1), make_point(x0, y1, z1)}};
  planes[5] = {{make_point(x1, y1, z1), make_point(x1, y1, z0), make_point(x1, y0, z1)}};
}

void put_brush(map_writer* writer, random_source* random, int number, int valve) {
  char comment[32];
  print_into(comment, sizeof comment, "// brush %d", number);
  put_line(writer, comment);
  put_line(writer, "{");
  static const int grids[] = {1, 8, 16, 16, 32, 64};
  int grid = grids[random_int(random, 0, 5)];
  double x0 = grid * random_int(random, -4096 / grid, 4096 / grid);
  double y0 = grid * random_int(random, -4096 / grid, 4096 / grid);
  double z0 = grid * random_int(random, -1024 / grid, 1024 / grid);
  double x1 = x0 + grid * random_int(random, 1, 512 / grid + 1);
  double y1 = y0 + grid * random_int(random, 1, 512 / grid + 1);
  double z1 = z0 + grid * random_int(random, 1, 256 / grid + 1);
  plane_points planes[6];
  box_planes(x0, y0, z0, x1, y1, z1, planes);
  int shape = random_int(random, 0, 9);
  if (shape >= 6 && shape <= 7) {
    // A wedge: the top rises along x.
    double rise = grid * random_int(random, 1, 8);
    planes[4] = {
        {make_point(x1, y1, z1 + rise), make_point(x1, y0, z1 + rise), make_point(x0, y1, z1)}};
  } else if (shape >= 8) {
    // Turned about the vertical axis through the box's middle: four slanted sides.
    double angle = random_int(random, 1, 359) * 3.14159265358979323846 / 180.0;
    double c = std::cos(angle);
    double s = std::sin(angle);
    double cx = (x0 + x1) / 2;
    double cy = (y0 + y1) / 2;
    int keep_fraction = chance(random, 50);
    for (int face = 0; face < 6; ++face) {
      if (face == 2 || face == 4) {
        continue;  // bottom and top stay level
      }
      for (point& p : planes[face].p) {
        double dx = p.x - cx;
        double dy = p.y - cy;
        p.x = snap(random, cx + c * dx - s * dy, keep_fraction);
        p.y = snap(random, cy + s * dx + c * dy, keep_fraction);
      }
    }
  }
  for (const plane_points& plane : planes) {
    put_face(writer, random, plane, valve);
  }
  put_line(writer, "}");
}

const char* const point_classes[] = {"light",          "info_player_deathmatch", "item_health",
                                     "weapon_shotgun", "misc_teleporter_dest",   "ammo_bullets"};
const char* const brush_classes[] = {"func_door", "func_wall", "trigger_multiple", "func_plat",
                                     "func_button"};

void put_key(map_writer* writer, const char* key, const char* value) {
  char line[256];
  print_into(line, sizeof line, "\"%s\" \"%s\"", key, value);
  put_line(writer, line);
}

void put_point_entity(map_writer* writer, random_source* random, int number) {
  char text[128];
  print_into(text, sizeof text, "// entity %d", number);
  put_line(writer, text);
  put_line(writer, "{");
  const char* classname = pick(random, point_classes);
  put_key(writer, "classname", classname);
  print_into(text, sizeof text, "%d %d %d", random_int(random, -4096, 4096),
             random_int(random, -4096, 4096), random_int(random, -1024, 1024));
  put_key(writer, "origin", text);
  if (std::strcmp(classname, "light") == 0) {
    print_into(text, sizeof text, "%d", 50 * random_int(random, 2, 12));
    put_key(writer, "light", text);
    print_into(text, sizeof text, "%.2f %.2f %.2f", random_int(random, 50, 100) / 100.0,
               random_int(random, 50, 100) / 100.0, random_int(random, 50, 100) / 100.0);
    put_key(writer, "_color", text);
  } else {
    print_into(text, sizeof text, "%d", 45 * random_int(random, 0, 7));
    put_key(writer, "angle", text);
  }
  put_line(writer, "}");
}

struct generator_options {
  unsigned long long target_size;
  const char* output_path;
  std::uint64_t seed;
  int valve;
  int crlf;
};

int write_map(const generator_options& options) {
  std::FILE* file = std::fopen(options.output_path, "wb");
  if (file == nullptr) {
    (void)std::fprintf(stderr, "generate_map: cannot open %s\n", options.output_path);
    return 0;
  }
  static char file_buffer[1 << 16];
  (void)std::setvbuf(file, file_buffer, _IOFBF, sizeof file_buffer);
  map_writer writer{file, options.crlf ? "\r\n" : "\n", 0, 0};
  random_source random{options.seed};
  put_line(&writer, "// Game: Kingpin");
  put_line(&writer, options.valve ? "// Format: Quake2 (Valve)" : "// Format: Quake2");
  put_line(&writer, "// entity 0");
  put_line(&writer, "{");
  put_key(&writer, "classname", "worldspawn");
  if (options.valve) {
    put_key(&writer, "mapversion", "220");
  }
  put_key(&writer, "message", "Generated benchmark map");
  put_key(&writer, "sky", "sr");
  put_key(&writer, "_tb_textures", "textures/e1u1;textures/k_sr");
  // Most brushes belong to the world, the rest to brush entities between point entities.
  unsigned long long world_size = options.target_size / 10 * 8;
  int brush_number = 0;
  while (writer.written < world_size && !writer.failed) {
    put_brush(&writer, &random, brush_number++, options.valve);
  }
  put_line(&writer, "}");
  int entity_number = 1;
  while (writer.written < options.target_size && !writer.failed) {
    if (chance(&random, 60)) {
      put_point_entity(&writer, &random, entity_number++);
      continue;
    }
    char text[64];
    print_into(text, sizeof text, "// entity %d", entity_number++);
    put_line(&writer, text);
    put_line(&writer, "{");
    put_key(&writer, "classname", pick(&random, brush_classes));
    print_into(text, sizeof text, "t%d", random_int(&random, 1, 999));
    put_key(&writer, "targetname", text);
    int brushes = random_int(&random, 1, 4);
    for (int i = 0; i < brushes; ++i) {
      put_brush(&writer, &random, i, options.valve);
    }
    put_line(&writer, "}");
  }
  if (std::fclose(file) != 0 || writer.failed) {
    (void)std::fprintf(stderr, "generate_map: cannot write %s\n", options.output_path);
    return 0;
  }
  return 1;
}

int read_options(int argc, char** argv, generator_options* options) {
  *options = generator_options{0, nullptr, 1, 0, 0};
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--valve") == 0) {
      options->valve = 1;
    } else if (std::strcmp(argv[i], "--crlf") == 0) {
      options->crlf = 1;
    } else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
      options->seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (positional == 0) {
      options->target_size = std::strtoull(argv[i], nullptr, 10);
      ++positional;
    } else if (positional == 1) {
      options->output_path = argv[i];
      ++positional;
    } else {
      return 0;
    }
  }
  return positional == 2 && options->target_size > 0;
}

}  // namespace

int main(int argc, char** argv) {
  generator_options options;
  if (!read_options(argc, argv, &options)) {
    (void)std::fprintf(stderr,
                       "usage: generate_map [--valve] [--crlf] [--seed N] SIZE_BYTES OUT.map\n");
    return 2;
  }
  return write_map(options) ? 0 : 1;
}
