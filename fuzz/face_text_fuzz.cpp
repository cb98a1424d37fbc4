// Arbitrary face text through both conversions. Whatever the text, each output fits its buffer,
// is zero-terminated and holds no line feed. A text that reads in one layout comes out as the
// line of the other layout made of its fields, separated by single blanks, each number as its
// number text, and the axes of a standard face derived bit for bit as documented and pointing
// where the geometry of the points says. That line reads back with the same texture, the same
// trailing part and every number as its number text reads. A text that a layout does not read
// comes back as the fallback copy: the text without its line feed. With the alignment kept, the
// converted line gives the same texture as the text, by the compilers' rules, wherever the face
// has a valid projection.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "face_fields.h"
#include "face_line.h"
#include "fuzz_check.h"
#include "projection_check.h"

namespace {

// What the output buffer holds before a conversion, so that a missing terminating zero shows.
constexpr char untouched_byte = '\x55';

// Coordinates up to this magnitude keep every product and square of the axis derivation finite.
constexpr double max_plain_coordinate = 1e9;

// How far an axis component written with three decimals may lie from the exact axis, for a face
// whose edges and normal are far from degenerate: half the last decimal, and room for the
// rounding of single precision.
constexpr double axis_tolerance = 0.0006;

int same_number(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) {
    return std::isnan(a) && std::isnan(b);
  }
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// What a value becomes in a written line: its number text, read back.
float written_value(float value) {
  char text[number_text_size];
  std::size_t length = format_number(value, text);
  float read = 0.0f;
  check(read_number(text, text + length, &read) == text + length,
        "a number text does not read back whole");
  return read;
}

void append_number(std::string* line, float value) {
  char text[number_text_size];
  line->append(text, format_number(value, text));
  line->push_back(' ');
}

void append_points(std::string* line, const vector3& p1, const vector3& p2, const vector3& p3) {
  for (const vector3* p : {&p1, &p2, &p3}) {
    line->append("( ");
    append_number(line, p->x);
    append_number(line, p->y);
    append_number(line, p->z);
    line->append(") ");
  }
}

void check_output(const char* out, std::size_t length) {
  check(length < output_buffer_size, "the output does not fit its buffer");
  check(out[length] == '\0', "the output is not zero-terminated after its length");
  check(std::memchr(out, '\n', length) == nullptr, "the output holds a line feed");
}

// The fallback is the face text without its line feed; the text holds at most one, at its end.
void check_fallback(std::string_view text, std::string_view out) {
  std::string_view copy = text.ends_with('\n') ? text.substr(0, text.size() - 1) : text;
  if (out != copy) {
    print_text("face text", text);
    print_text("output", out);
    fail_invariant("a text that does not read comes back other than as the fallback copy");
  }
  char fallback[output_buffer_size];
  std::size_t length = copy_unparsed_face(text, fallback);
  check(std::string_view(fallback, length) == copy, "copy_unparsed_face is not the plain copy");
  check(fallback[length] == '\0', "copy_unparsed_face does not zero-terminate");
}

// Stops, showing the face text and the line written for it, unless holds.
void check_line(bool holds, const char* what, std::string_view text, std::string_view out) {
  if (!holds) {
    print_text("face text", text);
    print_text("output", out);
    fail_invariant(what);
  }
}

// The axis derivation operation by operation as face_line.h states it, in single precision: the
// first edge e1 normalised is u_axis; the normal n is e1 x e2 normalised; v_axis is n x u_axis
// normalised. Each normalisation divides by sqrt((x*x + y*y) + z*z) when that exceeds the floor.
// The written axes must be the number texts of exactly these values, so that another order of
// operations, a fused multiply-add or a multiplication by the reciprocal shows wherever it moves
// a number text.
vector3 difference(const vector3& a, const vector3& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}

vector3 cross(const vector3& a, const vector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

vector3 normalised(const vector3& a) {
  float length = std::sqrt((a.x * a.x + a.y * a.y) + a.z * a.z);
  if (!(length > length_floor)) {
    return a;
  }
  return {a.x / length, a.y / length, a.z / length};
}

void derive_axes(const standard_face& face, vector3* u, vector3* v) {
  vector3 e1 = difference(face.p2, face.p1);
  vector3 n = normalised(cross(e1, difference(face.p3, face.p1)));
  *u = normalised(e1);
  *v = normalised(cross(n, *u));
}

double length_of(double x, double y, double z) {
  return std::sqrt(x * x + y * y + z * z);
}

// The derived axes, as read back from the Valve 220 line, against the geometry of the points:
// u_axis is the direction of the first edge, v_axis the direction in the plane at a right angle
// to it with u_axis x v_axis along the normal. Only faces whose arithmetic cannot overflow are
// looked at, and the directions only where the face is far from degenerate, since the axes are
// single precision and written with three decimals.
void check_axes(const standard_face& face, const vector3& u, const vector3& v,
                std::string_view text, std::string_view out) {
  const float coordinates[] = {face.p1.x, face.p1.y, face.p1.z, face.p2.x, face.p2.y,
                               face.p2.z, face.p3.x, face.p3.y, face.p3.z};
  for (float c : coordinates) {
    if (!(std::fabs(static_cast<double>(c)) <= max_plain_coordinate)) {
      return;
    }
  }
  const float components[] = {u.x, u.y, u.z, v.x, v.y, v.z};
  for (float c : components) {
    check_line(std::fabs(c) <= 1.0f, "an axis component is not within [-1, 1]", text, out);
  }
  double e1[3];
  double e2[3];
  for (int i = 0; i < 3; ++i) {
    e1[i] = static_cast<double>(coordinates[3 + i]) - static_cast<double>(coordinates[i]);
    e2[i] = static_cast<double>(coordinates[6 + i]) - static_cast<double>(coordinates[i]);
  }
  double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                 e1[0] * e2[1] - e1[1] * e2[0]};
  double e1_length = length_of(e1[0], e1[1], e1[2]);
  double e2_length = length_of(e2[0], e2[1], e2[2]);
  double n_length = length_of(n[0], n[1], n[2]);
  double u_read[3] = {static_cast<double>(u.x), static_cast<double>(u.y), static_cast<double>(u.z)};
  double v_read[3] = {static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z)};
  double floor = static_cast<double>(length_floor);

  // p1 equal to p2: nothing to normalise, both axes are zero vectors.
  if (e1_length == 0.0) {
    for (int i = 0; i < 3; ++i) {
      check_line(u_read[i] == 0.0 && v_read[i] == 0.0,
                 "coincident first points do not give zero axes", text, out);
    }
    return;
  }
  // A first edge well below the floor stays as it is, too short to show in three decimals.
  if (e1_length < floor / 2.0) {
    for (double c : u_read) {
      check_line(c == 0.0, "a first edge below the floor does not come out as zero", text, out);
    }
  }
  if (e1_length > 2.0 * floor) {
    for (int i = 0; i < 3; ++i) {
      check_line(std::fabs(u_read[i] - e1[i] / e1_length) <= axis_tolerance,
                 "u_axis does not follow the first edge", text, out);
    }
  }
  // Whole-number points in a line: the cross product is exactly zero in single precision, so
  // v_axis is a zero vector.
  int whole_numbers = 1;
  for (float c : coordinates) {
    whole_numbers = whole_numbers && std::trunc(c) == c && std::fabs(c) < 8388608.0f;
  }
  if (whole_numbers && n_length == 0.0) {
    for (double c : v_read) {
      check_line(c == 0.0, "collinear whole-number points do not give a zero v_axis", text, out);
    }
  }
  // The normal's direction is meaningful when the edges are far from parallel and the cross
  // product is far above the floor.
  if (e1_length > 2.0 * floor && n_length > 2.0 * floor &&
      n_length >= 0.01 * e1_length * e2_length) {
    double expected_v[3] = {
        (n[1] * e1[2] - n[2] * e1[1]) / (n_length * e1_length),
        (n[2] * e1[0] - n[0] * e1[2]) / (n_length * e1_length),
        (n[0] * e1[1] - n[1] * e1[0]) / (n_length * e1_length),
    };
    for (int i = 0; i < 3; ++i) {
      check_line(std::fabs(v_read[i] - expected_v[i]) <= axis_tolerance,
                 "v_axis is not the first edge turned a quarter about the normal", text, out);
    }
  }
}

void check_standard_to_valve(std::string_view text, char* out) {
  std::memset(out, untouched_byte, output_buffer_size);
  std::size_t length = standard_face_to_valve(text, out);
  check_output(out, length);
  std::string_view line(out, length);
  standard_face face;
  if (!read_standard_face(text, &face)) {
    check_fallback(text, line);
    return;
  }

  // "( x y z ) ( x y z ) ( x y z ) name [ ux uy uz xoff ] [ vx vy vz yoff ] rotation xscale
  // yscale rest", the axes derived.
  vector3 u;
  vector3 v;
  derive_axes(face, &u, &v);
  std::string expected;
  append_points(&expected, face.p1, face.p2, face.p3);
  expected.append(face.texture);
  expected.append(" [ ");
  for (float value : {u.x, u.y, u.z, face.xoff}) {
    append_number(&expected, value);
  }
  expected.append("] [ ");
  for (float value : {v.x, v.y, v.z, face.yoff}) {
    append_number(&expected, value);
  }
  expected.append("] ");
  for (float value : {face.rotation, face.xscale, face.yscale}) {
    append_number(&expected, value);
  }
  expected.append(face.trailing);
  check_line(line == expected, "the Valve 220 line is not the one its fields and axes make", text,
             line);

  valve_face valve;
  check_line(read_valve_face(line, &valve), "a converted line does not read as Valve 220", text,
             line);
  check_line(valve.texture == face.texture, "the texture does not read back", text, line);
  check_line(valve.trailing == face.trailing, "the trailing part does not read back", text, line);
  const float numbers[][2] = {
      {valve.p1.x, face.p1.x},     {valve.p1.y, face.p1.y},     {valve.p1.z, face.p1.z},
      {valve.p2.x, face.p2.x},     {valve.p2.y, face.p2.y},     {valve.p2.z, face.p2.z},
      {valve.p3.x, face.p3.x},     {valve.p3.y, face.p3.y},     {valve.p3.z, face.p3.z},
      {valve.u_axis.x, u.x},       {valve.u_axis.y, u.y},       {valve.u_axis.z, u.z},
      {valve.xoff, face.xoff},     {valve.v_axis.x, v.x},       {valve.v_axis.y, v.y},
      {valve.v_axis.z, v.z},       {valve.yoff, face.yoff},     {valve.rotation, face.rotation},
      {valve.xscale, face.xscale}, {valve.yscale, face.yscale},
  };
  for (const auto& pair : numbers) {
    check_line(same_number(pair[0], written_value(pair[1])),
               "a number does not read back as its number text", text, line);
  }
  check_axes(face, valve.u_axis, valve.v_axis, text, line);
}

void check_valve_to_standard(std::string_view text, char* out) {
  std::memset(out, untouched_byte, output_buffer_size);
  std::size_t length = valve_face_to_standard(text, out);
  check_output(out, length);
  std::string_view line(out, length);
  valve_face face;
  if (!read_valve_face(text, &face)) {
    check_fallback(text, line);
    return;
  }

  // "( x y z ) ( x y z ) ( x y z ) name xoff yoff rotation xscale yscale rest": the axes dropped.
  std::string expected;
  append_points(&expected, face.p1, face.p2, face.p3);
  expected.append(face.texture);
  expected.push_back(' ');
  for (float value : {face.xoff, face.yoff, face.rotation, face.xscale, face.yscale}) {
    append_number(&expected, value);
  }
  expected.append(face.trailing);
  check_line(line == expected, "the standard line is not the one its fields make", text, line);

  standard_face standard;
  check_line(read_standard_face(line, &standard), "a converted line does not read as standard",
             text, line);
  check_line(standard.texture == face.texture, "the texture does not read back", text, line);
  check_line(standard.trailing == face.trailing, "the trailing part does not read back", text,
             line);
  const float numbers[][2] = {
      {standard.p1.x, face.p1.x},     {standard.p1.y, face.p1.y},
      {standard.p1.z, face.p1.z},     {standard.p2.x, face.p2.x},
      {standard.p2.y, face.p2.y},     {standard.p2.z, face.p2.z},
      {standard.p3.x, face.p3.x},     {standard.p3.y, face.p3.y},
      {standard.p3.z, face.p3.z},     {standard.xoff, face.xoff},
      {standard.yoff, face.yoff},     {standard.rotation, face.rotation},
      {standard.xscale, face.xscale}, {standard.yscale, face.yscale},
  };
  for (const auto& pair : numbers) {
    check_line(same_number(pair[0], written_value(pair[1])),
               "a number does not read back as its number text", text, line);
  }
}

// The face as the conversions that keep the alignment write its numbers, in its own layout: the
// projection the conversion must keep is the one compilers compute from those numbers.
std::string respelled_standard(const standard_face& face) {
  face_field fields[standard_field_count];
  fill_standard_fields(face, fields);
  char line[output_buffer_size];
  return std::string(line, write_fields<standard_template, format_shortest_number>(fields, line));
}

std::string respelled_valve(const valve_face& face) {
  face_field fields[valve_field_count];
  fill_valve_fields(face, fields);
  char line[output_buffer_size];
  return std::string(line, write_fields<valve_template, format_shortest_number>(fields, line));
}

// The scales of a face text in layout, its fields placed in place, as compilers read them: with
// strtod, in double precision, from the texts the reader took for them.
template <const line_template& layout, std::size_t xscale, std::size_t yscale>
void read_compiled_scales(std::string_view text, double scales[2]) {
  unset_fields<valve_field_count> room;
  face_field* fields = room.get();
  check(read_face_fields<layout, in_place>(text, fields), "a face that reads has no fields");
  std::size_t places[2] = {xscale, yscale};
  for (std::size_t i = 0; i < 2; ++i) {
    std::string word(fields[places[i]].text);
    scales[i] = std::strtod(word.c_str(), nullptr);
  }
}

// s and t at x with the size of what goes into them, which bounds their rounding errors.
struct texture_point {
  double s;
  double t;
  double size;
};

texture_point texture_point_at(const texture_projection& projection, const point3& x) {
  texture_point p{0, 0, std::fabs(projection.s_offset) + std::fabs(projection.t_offset)};
  texture_at(projection, x, &p.s, &p.t);
  // A float rotation's rounding turns an axis by its last step: the error grows with the
  // lengths of the point and the axes, not only with the terms of the sum.
  auto length = [](const point3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); };
  p.size += length(x) * (length(projection.s_axis) + length(projection.t_axis));
  return p;
}

// The same texture at x, to the precision the terms allow; 1 too when the numbers are beyond
// what double precision holds without overflow.
int same_texture_at(const texture_projection& a, const texture_projection& b, const point3& x) {
  texture_point pa = texture_point_at(a, x);
  texture_point pb = texture_point_at(b, x);
  if (!std::isfinite(pa.size) || !std::isfinite(pb.size) || pa.size + pb.size > 1e30) {
    return 1;
  }
  // The rounding of what goes in, and the conversion's own bar for an exact face: 0.002 texel at
  // the points' distance, well inside the 0.01 texel by which a conversion is judged.
  double tolerance = 1e-5 * (1.0 + pa.size + pb.size) + 0.005;
  return std::fabs(pa.s - pb.s) <= tolerance && std::fabs(pa.t - pb.t) <= tolerance;
}

// A face converted keeping its alignment gets the same texture at every point of its plane: at
// its three points, which span it, or, for a sheared Valve 220 face fitted to the standard
// layout, at their centroid. A face without a valid projection converts as without the option.
void check_alignment(std::string_view text, std::string_view respelled,
                     const double compiled_scales[2],
                     std::size_t (*aligned)(std::string_view, char*, alignment_result*),
                     std::size_t (*plain)(std::string_view, char*), char* out) {
  alignment_result result = alignment_unread;
  std::memset(out, untouched_byte, output_buffer_size);
  std::size_t length = aligned(text, out, &result);
  check_output(out, length);
  std::string line(out, length);
  check_line(result != alignment_unread, "a face that reads is taken as unread", text, line);
  if (result == alignment_invalid) {
    std::size_t plain_length = plain(text, out);
    check_line(line == std::string_view(out, plain_length),
               "a face without a projection does not convert as without the option", text, line);
    return;
  }
  map_face original = read_face_text(respelled);
  map_face converted = read_face_text(line);
  // A scale whose float is 0 is respelled "0", which compilers take for 1, but they read the
  // text's own digits: to them "1e-50" is a scale other than 0, and they divide by it.
  for (std::size_t i = 0; i < 2; ++i) {
    if (original.scale[i] == 0) {
      original.scale[i] = compiled_scales[i];
    }
  }
  // Beyond the coordinates of any map, double precision cannot hold the projection's sums.
  for (const map_face* face : {&original, &converted}) {
    for (std::size_t i = 0; i < 3; ++i) {
      for (double value : {face->points[i][0], face->points[i][1], face->points[i][2]}) {
        if (std::fabs(value) > max_plain_coordinate) {
          return;
        }
      }
    }
    // The check computes the original's projection from the numbers' shortest float texts, but
    // compilers, and the conversion, read the text's own digits: a rotation's float rounding
    // stays below the tolerance only below some 10^4 degrees.
    if (std::fabs(face->rotation) > 1e4) {
      return;
    }
    for (std::size_t i = 0; i < 2; ++i) {
      if (std::fabs(face->offset[i]) > max_plain_coordinate ||
          (face->scale[i] != 0 && std::fabs(face->scale[i]) < 1 / max_plain_coordinate)) {
        return;
      }
    }
    for (const point3& axis : face->axis) {
      for (double value : axis) {
        if (std::fabs(value) > max_plain_coordinate) {
          return;
        }
      }
    }
  }
  // The points as the converted line writes them: shortest texts, or the text's own where those
  // would move the plane; the texture must stay where it was on that plane.
  for (std::size_t i = 0; i < 3; ++i) {
    original.points[i] = converted.points[i];
  }
  check_line(has_valid_projection(original) && has_valid_projection(converted),
             "a face keeps its alignment without a valid projection", text, line);
  texture_projection before = projection_of(original);
  texture_projection after = projection_of(converted);
  // Beyond ten thousand texels a unit, a float rotation's last step moves a texture by texels.
  for (const texture_projection* projection : {&before, &after}) {
    for (std::size_t i = 0; i < 3; ++i) {
      if (std::fabs(projection->s_axis[i]) > 1e4 || std::fabs(projection->t_axis[i]) > 1e4) {
        return;
      }
    }
  }
  if (result == alignment_fitted) {
    point3 centre;
    for (std::size_t i = 0; i < 3; ++i) {
      centre[i] = (original.points[0][i] + original.points[1][i] + original.points[2][i]) / 3.0;
    }
    check_line(same_texture_at(before, after, centre),
               "a fitted face does not keep its texture at the centroid of its points", text, line);
    return;
  }
  for (const point3& x : original.points) {
    check_line(same_texture_at(before, after, x), "a face does not keep its texture", text, line);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A face text as the pass hands it over: one line piece, its line feed only at its end.
  if (size > max_face_text) {
    return 0;
  }
  const void* line_feed = std::memchr(data, '\n', size);
  if (line_feed != nullptr && line_feed != data + size - 1) {
    return 0;
  }
  std::string_view text(reinterpret_cast<const char*>(data), size);

  // The layouts exclude each other: after the texture name one wants a number, the other a "[".
  standard_face standard;
  valve_face valve;
  check(!(read_standard_face(text, &standard) && read_valve_face(text, &valve)),
        "a text reads in both layouts");
  // The check of a copied line finds what the readers find.
  check(reads_as_face(text, 0) == read_standard_face(text, &standard) &&
            reads_as_face(text, 1) == read_valve_face(text, &valve),
        "reads_as_face and the reader disagree");

  // On the heap and exactly as large as promised, so that a write past it is caught.
  std::unique_ptr<char[]> out(new char[output_buffer_size]);
  check_standard_to_valve(text, out.get());
  check_valve_to_standard(text, out.get());
  double scales[2];
  if (read_standard_face(text, &standard)) {
    read_compiled_scales<standard_template, standard_xscale, standard_yscale>(text, scales);
    check_alignment(text, respelled_standard(standard), scales, standard_face_to_valve_aligned,
                    standard_face_to_valve, out.get());
  }
  if (read_valve_face(text, &valve)) {
    read_compiled_scales<valve_template, valve_xscale, valve_yscale>(text, scales);
    check_alignment(text, respelled_valve(valve), scales, valve_face_to_standard_aligned,
                    valve_face_to_standard, out.get());
  }
  return 0;
}
