// A face line written in whole numbers: whole points, then the whole rotation and offsets that
// keep its texture nearest the original's over the face, for the base row those points give.
#include "whole_numbers.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "face_fields.h"

namespace {

constexpr int atoi_digits = 10;  // the digits of the largest int

double dot(const double* a, const double* b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

int is_digit(char c) {
  return c >= '0' && c <= '9';
}

// 1 when atoi reads text as value: "64", "-16.0", "+3", "-0.000" read alike, "16.5", "1e3" and
// "0x10" do not.
int atoi_reads_as(std::string_view text, double value) {
  std::size_t at = 0;
  int negative = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
  double whole = 0.0;
  int digits = 0;
  for (; at < text.size() && is_digit(text[at]); ++at) {
    if (++digits > atoi_digits) {
      return 0;
    }
    whole = whole * 10.0 + static_cast<double>(text[at] - '0');
  }
  return (negative ? -whole : whole) == value && std::fabs(value) <= max_whole_number;
}

// The places of a standard line's twelve numbers that compilers read with atoi.
constexpr std::size_t atoi_places[] = {0, 1, 2, 3,          4,          5,
                                       6, 7, 8, xoff_place, yoff_place, rotation_place};

int reads_whole_with_atoi(const face_numbers& numbers, const std::string_view* texts) {
  for (std::size_t place : atoi_places) {
    if (!atoi_reads_as(texts[place], numbers.value[place])) {
      return 0;
    }
  }
  return 1;
}

int within_whole_range(double value) {
  return std::fabs(value) <= max_whole_number;  // NaN too is out of range
}

// The face as read: the tool's own fields, for the texture name, the trailing part and the own
// fields of fit_standard_texture, and the numbers as compilers read them.
struct read_face {
  std::string_view texture;
  std::string_view trailing;
  standard_texture own;
  face_numbers numbers;
  std::string_view texts[21];
  int texts_read;  // the texts hold every number's text
};

int read_whole_face(std::string_view face_text, int is_valve, read_face* face) {
  float fields[21] = {};
  if (is_valve) {
    valve_face valve;
    if (!read_valve_face(face_text, &valve)) {
      return 0;
    }
    const float all[21] = {valve.p1.x,     valve.p1.y, valve.p1.z,     valve.p2.x,
                           valve.p2.y,     valve.p2.z, valve.p3.x,     valve.p3.y,
                           valve.p3.z,     0.0f,       valve.u_axis.x, valve.u_axis.y,
                           valve.u_axis.z, valve.xoff, valve.v_axis.x, valve.v_axis.y,
                           valve.v_axis.z, valve.yoff, valve.rotation, valve.xscale,
                           valve.yscale};
    std::memcpy(fields, all, sizeof all);
    face->texture = valve.texture;
    face->trailing = valve.trailing;
    face->own = {valve.xoff, valve.yoff, valve.rotation, valve.xscale, valve.yscale};
  } else {
    standard_face standard;
    if (!read_standard_face(face_text, &standard)) {
      return 0;
    }
    const float all[21] = {
        standard.p1.x,  standard.p1.y, standard.p1.z, standard.p2.x,     standard.p2.y,
        standard.p2.z,  standard.p3.x, standard.p3.y, standard.p3.z,     0.0f,
        0.0f,           0.0f,          0.0f,          standard.xoff,     0.0f,
        0.0f,           0.0f,          standard.yoff, standard.rotation, standard.xscale,
        standard.yscale};
    std::memcpy(fields, all, sizeof all);
    face->texture = standard.texture;
    face->trailing = standard.trailing;
    face->own = {standard.xoff, standard.yoff, standard.rotation, standard.xscale, standard.yscale};
  }
  face->texts_read = read_compiled_face(face_text, is_valve, 0, &face->numbers, face->texts);
  if (!face->texts_read) {
    // A form that only the tool's reader takes ("0x1p3"): its value as the shortest text gives it.
    for (std::size_t place = 0; place < 21; ++place) {
      face->numbers.value[place] = text_value(fields[place]);
    }
  }
  return 1;
}

// The projection the original means: its Valve 220 axes, or its standard fields as decimals.
int target_projection(const face_numbers& numbers, int valve_axes, compiled_projection* target) {
  if (!valve_axes) {
    return standard_projection(numbers, target);
  }
  const double* u = numbers.value + u_axis_place;
  const double* v = numbers.value + v_axis_place;
  double xscale = numbers.value[xscale_place] == 0.0 ? 1.0 : numbers.value[xscale_place];
  double yscale = numbers.value[yscale_place] == 0.0 ? 1.0 : numbers.value[yscale_place];
  for (std::size_t c = 0; c < 3; ++c) {
    target->s_axis[c] = u[c] / xscale;
    target->t_axis[c] = v[c] / yscale;
  }
  target->s_offset = numbers.value[xoff_place];
  target->t_offset = numbers.value[yoff_place];
  int finite = 1;
  for (std::size_t c = 0; c < 3; ++c) {
    finite = finite && std::isfinite(target->s_axis[c]) && std::isfinite(target->t_axis[c]);
  }
  return finite && dot(u, u) > 0.0 && dot(v, v) > 0.0 && plane_through(numbers.value).valid &&
         std::isfinite(target->s_offset) && std::isfinite(target->t_offset);
}

// The numbers a fit of the target is given: the written points, the Valve 220 line's own axes or
// a standard line's projected axes times its scales, and the line's own rotation and scales,
// which the fit keeps where they give the texture.
face_numbers fit_numbers(const face_numbers& numbers, const compiled_projection& target,
                         int valve_axes, const double* written) {
  face_numbers fit = numbers;
  for (std::size_t c = 0; c < 9; ++c) {
    fit.value[c] = written[c];
  }
  if (valve_axes) {
    return fit;
  }
  double xscale = numbers.value[xscale_place] == 0.0 ? 1.0 : numbers.value[xscale_place];
  double yscale = numbers.value[yscale_place] == 0.0 ? 1.0 : numbers.value[yscale_place];
  for (std::size_t c = 0; c < 3; ++c) {
    fit.value[u_axis_place + c] = target.s_axis[c] * xscale;
    fit.value[v_axis_place + c] = target.t_axis[c] * yscale;
  }
  fit.value[xoff_place] = target.s_offset;
  fit.value[yoff_place] = target.t_offset;
  return fit;
}

double texture_error(const compiled_projection& a, const compiled_projection& b,
                     const double (*vertices)[3], std::size_t count) {
  double largest = 0.0;
  for (std::size_t v = 0; v < count; ++v) {
    double ds =
        (dot(vertices[v], a.s_axis) + a.s_offset) - (dot(vertices[v], b.s_axis) + b.s_offset);
    double dt =
        (dot(vertices[v], a.t_axis) + a.t_offset) - (dot(vertices[v], b.t_axis) + b.t_offset);
    double error = std::fabs(ds) > std::fabs(dt) ? std::fabs(ds) : std::fabs(dt);
    largest = error > largest || std::isnan(error) ? error : largest;
  }
  return largest;
}

// The whole fields of a line: rotation, then offsets, and the scales as written.
struct whole_fields {
  double xoff;
  double yoff;
  double rotation;
  float xscale;
  float yscale;
  double error;
};

// The fields for a whole rotation: the offsets exact at the centre, rounded, and the error they
// leave at the vertices.
whole_fields fields_for_rotation(const face_numbers& fit, const compiled_projection& target,
                                 double rotation, const standard_texture& texture,
                                 const double* centre, const double (*vertices)[3],
                                 std::size_t count) {
  face_numbers line = fit;
  line.value[rotation_place] = rotation;
  line.value[xscale_place] = text_value(texture.xscale);
  line.value[yscale_place] = text_value(texture.yscale);
  line.value[xoff_place] = 0.0;
  line.value[yoff_place] = 0.0;
  whole_fields fields{
      0.0, 0.0, rotation, texture.xscale, texture.yscale, std::numeric_limits<double>::infinity()};
  compiled_projection written;
  if (!standard_projection(line, &written)) {
    return fields;
  }
  fields.xoff =
      std::nearbyint(dot(centre, target.s_axis) + target.s_offset - dot(centre, written.s_axis));
  fields.yoff =
      std::nearbyint(dot(centre, target.t_axis) + target.t_offset - dot(centre, written.t_axis));
  written.s_offset = fields.xoff;
  written.t_offset = fields.yoff;
  fields.error = texture_error(target, written, vertices, count);
  return fields;
}

// Of the whole rotations either side of the fit's, the one with the smaller error; on a tie the
// nearer one.
whole_fields choose_fields(const face_numbers& fit, const compiled_projection& target,
                           const standard_texture& texture, const double* centre,
                           const double (*vertices)[3], std::size_t count) {
  double exact = static_cast<double>(texture.rotation);
  double below = std::floor(exact);
  whole_fields lower = fields_for_rotation(fit, target, below, texture, centre, vertices, count);
  if (below == exact) {
    return lower;
  }
  whole_fields upper =
      fields_for_rotation(fit, target, below + 1.0, texture, centre, vertices, count);
  if (upper.error < lower.error || (upper.error == lower.error && exact - below > 0.5)) {
    return upper;
  }
  return lower;
}

// The fields as the plain conversion carries them, the rotation and offsets rounded to the nearest
// whole number, and the error they leave at the vertices.
whole_fields rounded_fields(const face_numbers& fit, const compiled_projection& target,
                            const standard_texture& texture, const double (*vertices)[3],
                            std::size_t count) {
  whole_fields fields{std::nearbyint(static_cast<double>(texture.xoff)),
                      std::nearbyint(static_cast<double>(texture.yoff)),
                      std::nearbyint(static_cast<double>(texture.rotation)),
                      texture.xscale,
                      texture.yscale,
                      std::numeric_limits<double>::infinity()};
  face_numbers line = fit;
  line.value[xoff_place] = fields.xoff;
  line.value[yoff_place] = fields.yoff;
  line.value[rotation_place] = fields.rotation;
  line.value[xscale_place] = text_value(texture.xscale);
  line.value[yscale_place] = text_value(texture.yscale);
  compiled_projection written;
  if (standard_projection(line, &written)) {
    fields.error = texture_error(target, written, vertices, count);
  }
  return fields;
}

// Writes "( x y z ) ( x y z ) ( x y z ) name xoff yoff rotation xscale yscale rest".
std::size_t write_whole_line(const double* points, const read_face& face,
                             const whole_fields& fields, char* out) {
  face_field line[standard_field_count];
  for (std::size_t c = 0; c < 9; ++c) {
    line[c] = number_field(static_cast<float>(points[c]));
  }
  line[9] = text_field(face.texture);
  line[10] = number_field(static_cast<float>(fields.xoff));
  line[11] = number_field(static_cast<float>(fields.yoff));
  line[12] = number_field(static_cast<float>(fields.rotation));
  line[13] = number_field(fields.xscale);
  line[14] = number_field(fields.yscale);
  line[15] = text_field(face.trailing);
  return write_fields<standard_template, format_shortest_number>(line, out);
}

int fields_in_range(const double* points, const whole_fields& fields) {
  for (std::size_t c = 0; c < 9; ++c) {
    if (!within_whole_range(points[c])) {
      return 0;
    }
  }
  return within_whole_range(fields.xoff) && within_whole_range(fields.yoff) &&
         within_whole_range(fields.rotation) && std::isfinite(fields.xscale) &&
         std::isfinite(fields.yscale);
}

// The conversion without whole numbers, for a face whose numbers leave their range.
std::size_t write_as_without(std::string_view face_text, whole_conversion conversion, char* out,
                             whole_outcome* outcome) {
  *outcome = {whole_not_whole, 0, 0.0, alignment_exact};
  if (conversion == whole_valve_to_standard_aligned) {
    return valve_face_to_standard_aligned(face_text, out, &outcome->alignment);
  }
  if (conversion == whole_valve_to_standard) {
    return valve_face_to_standard(face_text, out);
  }
  return copy_unparsed_face(face_text, out);
}

// A Valve 220 line without keeping its alignment: the plain conversion's standard line, made
// whole as a standard line is. Its scales and the texture kept are that line's, as a compiler
// that reads decimals takes them from it.
std::size_t write_plain_whole_face(std::string_view face_text, const brush_planes* brush,
                                   std::size_t index, char* out, whole_outcome* outcome) {
  valve_face valve;
  if (!read_valve_face(face_text, &valve)) {
    outcome->result = whole_unread;
    return copy_unparsed_face(face_text, out);
  }
  char plain[output_buffer_size];
  std::size_t length = valve_face_to_standard(face_text, plain);
  return write_whole_face(std::string_view(plain, length), whole_standard_to_standard, brush, index,
                          out, outcome);
}

}  // namespace

std::size_t write_whole_face(std::string_view face_text, whole_conversion conversion,
                             const brush_planes* brush, std::size_t index, char* out,
                             whole_outcome* outcome) {
  *outcome = {whole_copied, 0, 0.0, alignment_exact};
  if (conversion == whole_untouched) {
    return copy_unparsed_face(face_text, out);
  }
  if (conversion == whole_valve_to_standard) {
    return write_plain_whole_face(face_text, brush, index, out, outcome);
  }
  int is_valve =
      conversion == whole_valve_to_standard || conversion == whole_valve_to_standard_aligned;
  read_face face;
  if (!read_whole_face(face_text, is_valve, &face)) {
    outcome->result = whole_unread;
    return copy_unparsed_face(face_text, out);
  }
  const face_numbers& numbers = face.numbers;
  if (!is_valve && face.texts_read && reads_whole_with_atoi(numbers, face.texts)) {
    return copy_unparsed_face(face_text, out);
  }
  for (std::size_t c = 0; c < 9; ++c) {
    if (!within_whole_range(numbers.value[c])) {
      return write_as_without(face_text, conversion, out, outcome);
    }
  }
  // The face's vertices: its polygon, or its three points.
  double vertices[max_polygon_vertices][3];
  std::size_t count = brush != nullptr ? face_polygon(*brush, index, vertices) : 0;
  if (count == 0) {
    for (std::size_t v = 0; v < 3; ++v) {
      for (std::size_t c = 0; c < 3; ++c) {
        vertices[v][c] = numbers.value[3 * v + c];
      }
    }
    count = 3;
  }
  double centre[3] = {0.0, 0.0, 0.0};
  for (std::size_t v = 0; v < count; ++v) {
    for (std::size_t c = 0; c < 3; ++c) {
      centre[c] += vertices[v][c] / static_cast<double>(count);
    }
  }
  double written[9];
  brush_plane plane = plane_through(numbers.value);
  outcome->plane_moved = choose_whole_points(numbers.value, plane, vertices, count, written);

  compiled_projection target;
  standard_texture texture;
  whole_fields fields{};
  int valve_axes = conversion == whole_valve_to_standard_aligned;
  int aligned = valve_axes || conversion == whole_standard_to_standard_aligned;
  int fitted = 0;
  if (target_projection(numbers, valve_axes, &target)) {
    face_numbers fit = fit_numbers(numbers, target, valve_axes, written);
    alignment_result fit_result = fit_standard_texture(fit, face.own, &texture);
    if (fit_result != alignment_invalid) {
      fields = aligned ? choose_fields(fit, target, texture, centre, vertices, count)
                       : rounded_fields(fit, target, texture, vertices, count);
      outcome->result = fields.error <= half_texel ? whole_within : whole_off;
      outcome->error = fields.error;
      outcome->alignment = valve_axes ? fit_result : alignment_exact;
      fitted = 1;
    }
  }
  if (!fitted) {
    // No projection to keep: the line's own fields, rounded.
    outcome->result = whole_no_projection;
    outcome->alignment = valve_axes ? alignment_invalid : alignment_exact;
    fields = {std::nearbyint(static_cast<double>(face.own.xoff)),
              std::nearbyint(static_cast<double>(face.own.yoff)),
              std::nearbyint(static_cast<double>(face.own.rotation)),
              face.own.xscale,
              face.own.yscale,
              0.0};
  }
  if (!fields_in_range(written, fields)) {
    return write_as_without(face_text, conversion, out, outcome);
  }
  return write_whole_line(written, face, fields, out);
}
