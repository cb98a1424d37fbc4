// A face line written in whole numbers: whole points, then the whole rotation and offsets that
// keep its texture nearest the original's over the face, for the base row those points give.
#include "whole_numbers.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "face_fields.h"

namespace {

constexpr int atoi_digits = 10;  // the digits of the largest int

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

// The positions of a standard line's twelve numbers that compilers read with atoi, at their
// Valve 220 positions.
constexpr std::size_t atoi_positions[] = {valve_p1_x, valve_p1_y, valve_p1_z, valve_p2_x,
                                          valve_p2_y, valve_p2_z, valve_p3_x, valve_p3_y,
                                          valve_p3_z, valve_xoff, valve_yoff, valve_rotation};

int within_whole_range(double value) {
  return std::fabs(value) <= max_whole_number;  // NaN too is out of range
}

// The face as read: the general reader's fields at their Valve 220 positions, each number's text
// the bytes it was read from, and the numbers as compilers read those texts, at the same positions.
struct read_face {
  face_field fields[valve_field_count];
  standard_texture own;  // the line's own fields, as fit_standard_texture takes them
  face_numbers values;
  int texts_read;  // every number reads from its text as the tool read it
};

int reads_whole_with_atoi(const read_face& face) {
  for (std::size_t at : atoi_positions) {
    if (!atoi_reads_as(face.fields[at].text, face.values.value[at])) {
      return 0;
    }
  }
  return 1;
}

constexpr number_positions valve_numbers = numbers_placed(valve_template, in_place);
constexpr number_positions standard_numbers = numbers_placed(standard_template, standard_to_valve);

// Reads face_text in its layout, standard or Valve 220, into fields at their Valve 220 positions.
int read_line_fields(std::string_view face_text, int is_valve, face_field* fields) {
  return is_valve ? read_face_fields<valve_template, in_place>(face_text, fields)
                  : read_face_fields<standard_template, standard_to_valve>(face_text, fields);
}

// The numbers of fields, read in their layout, as compilers read their texts: 0 when a text reads
// otherwise than the tool read it, and every number then as its shortest text reads
// (read_compiled_fields). The positions of no number of the layout are left as they were.
int read_line_numbers(const face_field* fields, int is_valve, face_numbers* numbers) {
  compiled_number read[valve_field_count];
  return read_compiled_fields(is_valve ? valve_numbers : standard_numbers, fields, read, numbers);
}

int read_whole_face(std::string_view face_text, int is_valve, read_face* face) {
  face_field* fields = face->fields;
  for (std::size_t i = 0; i < valve_field_count; ++i) {
    fields[i] = number_field(0.0f);
  }
  if (!read_line_fields(face_text, is_valve, fields)) {
    return 0;
  }
  face->own = {fields[valve_xoff].number, fields[valve_yoff].number, fields[valve_rotation].number,
               fields[valve_xscale].number, fields[valve_yscale].number};
  face->texts_read = read_line_numbers(fields, is_valve, &face->values);
  return 1;
}

// The projection the original means: its Valve 220 axes, or its standard fields as decimals.
int target_projection(const compiled_face& numbers, int valve_axes, compiled_projection* target) {
  if (!valve_axes) {
    return standard_projection(numbers, target);
  }
  const vector3d& u = numbers.u_axis;
  const vector3d& v = numbers.v_axis;
  double xscale = scale_value(numbers.xscale);
  double yscale = scale_value(numbers.yscale);
  for (std::size_t c = 0; c < 3; ++c) {
    target->s_axis[c] = u[c] / xscale;
    target->t_axis[c] = v[c] / yscale;
  }
  target->s_offset = numbers.xoff;
  target->t_offset = numbers.yoff;
  int finite = 1;
  for (std::size_t c = 0; c < 3; ++c) {
    finite = finite && std::isfinite(target->s_axis[c]) && std::isfinite(target->t_axis[c]);
  }
  return finite && dot(u, u) > 0.0 && dot(v, v) > 0.0 && plane_through(numbers.points).valid &&
         std::isfinite(target->s_offset) && std::isfinite(target->t_offset);
}

// The numbers a fit of the target is given: the written points, the Valve 220 line's own axes or
// a standard line's projected axes times its scales, and the line's own rotation and scales,
// which the fit keeps where they give the texture.
compiled_face fit_numbers(const compiled_face& numbers, const compiled_projection& target,
                          int valve_axes, const vector3d* written) {
  compiled_face fit = numbers;
  for (std::size_t p = 0; p < 3; ++p) {
    fit.points[p] = written[p];
  }
  if (valve_axes) {
    return fit;
  }
  double xscale = scale_value(numbers.xscale);
  double yscale = scale_value(numbers.yscale);
  for (std::size_t c = 0; c < 3; ++c) {
    fit.u_axis[c] = target.s_axis[c] * xscale;
    fit.v_axis[c] = target.t_axis[c] * yscale;
  }
  fit.xoff = target.s_offset;
  fit.yoff = target.t_offset;
  return fit;
}

double texture_error(const compiled_projection& a, const compiled_projection& b,
                     const vector3d* vertices, std::size_t count) {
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
whole_fields fields_for_rotation(const compiled_face& fit, const compiled_projection& target,
                                 double rotation, const standard_texture& texture,
                                 const vector3d& centre, const vector3d* vertices,
                                 std::size_t count) {
  compiled_face line = fit;
  line.rotation = rotation;
  line.xscale = text_value(texture.xscale);
  line.yscale = text_value(texture.yscale);
  line.xoff = 0.0;
  line.yoff = 0.0;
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
whole_fields choose_fields(const compiled_face& fit, const compiled_projection& target,
                           const standard_texture& texture, const vector3d& centre,
                           const vector3d* vertices, std::size_t count) {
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
whole_fields rounded_fields(const compiled_face& fit, const compiled_projection& target,
                            const standard_texture& texture, const vector3d* vertices,
                            std::size_t count) {
  whole_fields fields{std::nearbyint(static_cast<double>(texture.xoff)),
                      std::nearbyint(static_cast<double>(texture.yoff)),
                      std::nearbyint(static_cast<double>(texture.rotation)),
                      texture.xscale,
                      texture.yscale,
                      std::numeric_limits<double>::infinity()};
  compiled_face line = fit;
  line.xoff = fields.xoff;
  line.yoff = fields.yoff;
  line.rotation = fields.rotation;
  line.xscale = text_value(texture.xscale);
  line.yscale = text_value(texture.yscale);
  compiled_projection written;
  if (standard_projection(line, &written)) {
    fields.error = texture_error(target, written, vertices, count);
  }
  return fields;
}

// Writes "( x y z ) ( x y z ) ( x y z ) name xoff yoff rotation xscale yscale rest".
std::size_t write_whole_line(const vector3d* points, const read_face& face,
                             const whole_fields& fields, char* out) {
  face_field line[standard_field_count];
  for (std::size_t p = 0; p < 3; ++p) {
    for (std::size_t c = 0; c < 3; ++c) {
      line[standard_p1_x + 3 * p + c] = number_field(static_cast<float>(points[p][c]));
    }
  }
  line[standard_texture_name] = text_field(face.fields[valve_texture_name].text);
  line[standard_xoff] = number_field(static_cast<float>(fields.xoff));
  line[standard_yoff] = number_field(static_cast<float>(fields.yoff));
  line[standard_rotation] = number_field(static_cast<float>(fields.rotation));
  line[standard_xscale] = number_field(fields.xscale);
  line[standard_yscale] = number_field(fields.yscale);
  line[standard_trailing] = text_field(face.fields[valve_trailing].text);
  return write_fields<standard_template, format_shortest_number>(line, out);
}

// 1 when the nine coordinates of points are within the whole range.
int points_in_range(const vector3d* points) {
  for (std::size_t p = 0; p < 3; ++p) {
    for (double coordinate : points[p]) {
      if (!within_whole_range(coordinate)) {
        return 0;
      }
    }
  }
  return 1;
}

int fields_in_range(const vector3d* points, const whole_fields& fields) {
  if (!points_in_range(points)) {
    return 0;
  }
  return within_whole_range(fields.xoff) && within_whole_range(fields.yoff) &&
         within_whole_range(fields.rotation) && std::isfinite(fields.xscale) &&
         std::isfinite(fields.yscale);
}

// The conversion without whole numbers, for a face whose numbers leave their range.
std::size_t write_as_without(std::string_view face_text, whole_conversion conversion, char* out,
                             whole_outcome* outcome) {
  *outcome = {whole_not_whole, 0, 0.0, alignment_exact, 0};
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
  int texture_moves = 0;
  std::size_t length = valve_face_to_standard(face_text, plain, &texture_moves);
  std::size_t written = write_whole_face(std::string_view(plain, length),
                                         whole_standard_to_standard, brush, index, out, outcome);
  outcome->texture_moves = texture_moves;
  return written;
}

}  // namespace

void read_brush_planes(const std::string_view* face_texts, std::size_t count, brush_planes* brush) {
  brush->count = count;
  for (std::size_t f = 0; f < count; ++f) {
    face_field fields[valve_field_count];
    face_numbers numbers;
    int is_valve = face_texts[f].find('[') != std::string_view::npos;
    brush->planes[f] = {{0.0, 0.0, 0.0}, 0.0, 0};
    if (read_line_fields(face_texts[f], is_valve, fields)) {
      (void)read_line_numbers(fields, is_valve, &numbers);
      vector3d points[3];
      compiled_points(numbers, points);
      brush->planes[f] = plane_through(points);
    }
  }
}

std::size_t write_whole_face(std::string_view face_text, whole_conversion conversion,
                             const brush_planes* brush, std::size_t index, char* out,
                             whole_outcome* outcome) {
  *outcome = {whole_copied, 0, 0.0, alignment_exact, 0};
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
  if (!is_valve && face.texts_read && reads_whole_with_atoi(face)) {
    return copy_unparsed_face(face_text, out);
  }
  const compiled_face numbers = compiled_face_of(face.values, is_valve);
  if (!points_in_range(numbers.points)) {
    return write_as_without(face_text, conversion, out, outcome);
  }
  // The face's vertices: its polygon, or its three points.
  vector3d vertices[max_polygon_vertices];
  std::size_t count = brush != nullptr ? face_polygon(*brush, index, vertices) : 0;
  if (count == 0) {
    for (std::size_t v = 0; v < 3; ++v) {
      vertices[v] = numbers.points[v];
    }
    count = 3;
  }
  vector3d centre = vertex_centre(vertices, count);
  vector3d written[3];
  brush_plane plane = plane_through(numbers.points);
  outcome->plane_moved = choose_whole_points(numbers.points, plane, vertices, count, written);

  compiled_projection target;
  standard_texture texture;
  whole_fields fields{};
  int valve_axes = conversion == whole_valve_to_standard_aligned;
  int aligned = valve_axes || conversion == whole_standard_to_standard_aligned;
  int fitted = 0;
  if (target_projection(numbers, valve_axes, &target)) {
    compiled_face fit = fit_numbers(numbers, target, valve_axes, written);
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
