// The texture projection of both layouts as map compilers compute it, and the fields that keep a
// face's texture where it was when the face changes layout.
//
// A compiler reads the numbers of a face line from their text in double precision, so the
// projection here is computed in double precision from the numbers as compilers read them
// (face_numbers): the base row of a 45 degree face is a near-tie that single precision would
// decide otherwise. What is written is rounded to float once, at the end.
#include <cfloat>
#include <cmath>

#include "face_fields.h"
#include "face_line.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double degrees_per_radian = 180.0 / pi;

struct vector3d {
  double x;
  double y;
  double z;
};

// The larger of two numbers that are not NaN, without the library call.
double larger(double a, double b) {
  return a > b ? a : b;
}

double component(const vector3d& v, int axis) {
  return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

double dot(const vector3d& a, const vector3d& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

vector3d vector_at(const face_numbers& numbers, std::size_t place) {
  return {numbers.value[place], numbers.value[place + 1], numbers.value[place + 2]};
}

int is_finite(const vector3d& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The plane of a face line as compilers take it: n = normalise((p1 - p2) x (p3 - p2)) and the
// distance n . p1. Returns 0 when the points lie on one line or a number is not finite.
struct face_plane {
  vector3d normal;
  double distance;
};

// A component of a normal that lies along a world axis, divided by the normal's length: a zero
// with its sign, or 1 with the sign of the component.
double unit_part(double component) {
  return std::copysign(component == 0.0 ? 0.0 : 1.0, component);
}

int find_plane(const face_numbers& numbers, face_plane* plane) {
  vector3d a = vector_at(numbers, valve_p1_x);
  vector3d b = vector_at(numbers, valve_p2_x);
  vector3d c = vector_at(numbers, valve_p3_x);
  vector3d e1{a.x - b.x, a.y - b.y, a.z - b.z};
  vector3d e2{c.x - b.x, c.y - b.y, c.z - b.z};
  vector3d n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
  double squared_length = dot(n, n);
  // The length's square root is above 0 and finite when its square is.
  if (!(squared_length > 0.0) || !std::isfinite(squared_length) || !is_finite(a)) {
    return 0;
  }
  if (squared_length >= DBL_MIN && (n.x == 0.0) + (n.y == 0.0) + (n.z == 0.0) == 2) {
    // A floor or a wall: n = k e_i, whose squared length k^2, rounded, is not below the least
    // normal double, so that its square root is |k| again (in binary floating point the square
    // root of a square, each correctly rounded, gives back the magnitude). The zeros over |k|
    // keep their signs, and k / |k| is 1 with the sign of k.
    plane->normal = {unit_part(n.x), unit_part(n.y), unit_part(n.z)};
  } else {
    double length = std::sqrt(squared_length);
    plane->normal = {n.x / length, n.y / length, n.z / length};
  }
  plane->distance = dot(plane->normal, a);
  return 1;
}

// A row of the standard layout's table of base axes: the axis and sign of its normal, and the
// axes of its s axis (always positive) and its t axis (always negative). Floor, ceiling, west,
// east, south, north.
struct base_row {
  int normal_axis;
  double normal_sign;
  int s_axis;
  int t_axis;
};
constexpr base_row base_rows[] = {
    {2, 1.0, 0, 1},  {2, -1.0, 0, 1}, {0, 1.0, 1, 2},
    {0, -1.0, 1, 2}, {1, 1.0, 0, 2},  {1, -1.0, 0, 2},
};

// The row whose normal lies nearest the plane's (finite): the first of the largest dot
// products, none if none is above 0. The rows' dot products are the normal's components and
// their negations, so the largest is the largest magnitude, taken by the row of its sign: a tie
// keeps the earlier row, z before x before y, and a zero normal gets the floor's.
const base_row& winning_row(const vector3d& normal) {
  double x = std::fabs(normal.x);
  double y = std::fabs(normal.y);
  double z = std::fabs(normal.z);
  if (z >= x && z >= y) {
    return base_rows[normal.z < 0.0 ? 1 : 0];
  }
  if (x >= y) {
    return base_rows[normal.x < 0.0 ? 3 : 2];
  }
  return base_rows[normal.y < 0.0 ? 5 : 4];
}

// The cosine and sine of a rotation in degrees: exact for quarter turns, which are most of a
// map's rotations, and the same for every turn modulo 360.
void turn(double degrees, double* cosine, double* sine) {
  double r = degrees >= 0.0 && degrees < 360.0 ? degrees : std::fmod(degrees, 360.0);
  if (r < 0.0) {
    r += 360.0;
  }
  const double quarter_cosines[] = {1.0, 0.0, -1.0, 0.0};
  const double quarter_sines[] = {0.0, 1.0, 0.0, -1.0};
  for (int quarter = 0; quarter < 4; ++quarter) {
    if (r == 90.0 * quarter) {
      *cosine = quarter_cosines[quarter];
      *sine = quarter_sines[quarter];
      return;
    }
  }
  *cosine = std::cos(r / degrees_per_radian);
  *sine = std::sin(r / degrees_per_radian);
}

void set_component(vector3* v, int axis, float value) {
  (axis == 0 ? v->x : axis == 1 ? v->y : v->z) = value;
}

// v / scale, component by component; a division by 1, the scale of most faces, is exact.
vector3d divided(const vector3d& v, double scale) {
  if (scale == 1.0) {
    return v;
  }
  return {v.x / scale, v.y / scale, v.z / scale};
}

// A scale as compilers use it: 0 counts as 1.
double scale_value(double scale) {
  return scale == 0.0 ? 1.0 : scale;
}

int signs_agree(double a, double b) {
  return (a < 0.0) == (b < 0.0);
}

// The texture of a Valve 220 face moved onto the base plane of the face's winning row: s and t
// of a point x of the face are a . (x_i, x_j) + s_offset and b . (x_i, x_j) + t_offset.
struct base_plane_texture {
  double a[2];
  double b[2];
  double s_offset;
  double t_offset;
};

// An axis S may move along the normal n without changing the texture on the face, only its
// offset: S - lambda n gives the same s where the offset grows by lambda d. Lambda is chosen so
// that the moved axis has no component along the row's normal axis.
void move_onto_base_plane(const vector3d& axis, double offset, const face_plane& plane,
                          const base_row& row, double moved[2], double* moved_offset) {
  double along = component(axis, row.normal_axis);
  double normal_part = component(plane.normal, row.normal_axis);
  // A floor's or a wall's normal is 1 or -1 there, and a division by either is exact.
  double lambda = normal_part == 1.0 ? along : normal_part == -1.0 ? -along : along / normal_part;
  moved[0] = component(axis, row.s_axis) - lambda * component(plane.normal, row.s_axis);
  moved[1] = component(axis, row.t_axis) - lambda * component(plane.normal, row.t_axis);
  *moved_offset = offset + lambda * plane.distance;
}

// How closely the axes of a standard line must give a and b for the line to count as exact:
// a few float steps of a unit axis.
constexpr double exact_tolerance = 2.5e-7;
// And how few texels the texture of a face counted as exact may move at its points' distance
// from the origin.
constexpr double exact_texels = 0.002;
// The turns by which a rotation written is moved towards the line's own.
constexpr double max_own_turns = 4.0;

// The whole number nearest x, halves to even, by an addition's own rounding.
double nearest_whole(double x) {
  constexpr double two_to_52 = 4503599627370496.0;
  double magnitude = std::fabs(x);
  return magnitude < two_to_52 ? std::copysign((magnitude + two_to_52) - two_to_52, x) : x;
}

// The standard fields nearest to a and b: the least-squares fit of the 2 x 2 map [a; b] by
// diag(1 / xscale, 1 / yscale) times [[c, s], [s, -c]]. For a rotation r the best scales follow
// from projecting a on (cos r, sin r) and b on (sin r, -cos r); the best r maximises the sum of
// the squares of those projections, which is where 2r is the angle of a^2 - b^2 taken as complex
// numbers. Of the two equal answers, r and r + 180 with both scales negated, the one whose scale
// signs, and then rotation, lie nearest the Valve 220 line's own is taken, and of the turns
// modulo 360 the one nearest its rotation.
struct fitted_fields {
  double rotation;
  double xscale;
  double yscale;
  double residual;         // the largest error of an axis component, as a unit axis
  double texels_per_unit;  // the largest error of an axis component, in texels per unit
};

// The cosine and sine of the best rotation r of fit_fields, for r in (-90, 90]: cos 2r and
// sin 2r, then cos r and sin r by the half angle, each from the larger of the two so that neither
// loses digits.
void turn_of_axes(const base_plane_texture& texture, double* cosine, double* sine) {
  const double* a = texture.a;
  const double* b = texture.b;
  double y = 2.0 * a[0] * a[1] - 2.0 * b[0] * b[1];
  double x = (a[0] * a[0] - a[1] * a[1]) - (b[0] * b[0] - b[1] * b[1]);
  double size = larger(std::fabs(x), std::fabs(y));
  double cos_2r = 1.0;
  double sin_2r = 0.0;
  if (size > 0.0) {
    double length = std::sqrt((x / size) * (x / size) + (y / size) * (y / size));
    cos_2r = (x / size) / length;
    sin_2r = (y / size) / length;
  }
  if (cos_2r >= 0.0) {
    *cosine = std::sqrt((1.0 + cos_2r) / 2.0);
    *sine = sin_2r / (2.0 * *cosine);
  } else {
    *sine = std::copysign(std::sqrt((1.0 - cos_2r) / 2.0), sin_2r);
    *cosine = sin_2r / (2.0 * *sine);
  }
}

// The same, and the angle atan2(sine, cosine), without a square root, a division or the library
// call, for the axes most faces have: along the base axes, turned by a quarter turn or none, so
// that a = (a0, 0) and b = (0, b1), or a = (0, a1) and b = (b0, 0). The components are finite, so
// y = 2 a0 a1 - 2 b0 b1 is a zero, its sign as the products' zeros give it, and x is
// a0^2 + b1^2 >= 0 or -a1^2 - b0^2 <= 0; when x is finite and not zero, size = |x|, length =
// sqrt(1 + 0) = 1, cos 2r = +-1 and sin 2r = y, each exactly. For cos 2r = 1: cosine =
// sqrt(2 / 2) = 1 and sine = y / 2 = y, whose angle is y (atan2(+-0, 1) is +-0). For cos 2r = -1:
// sine = copysign(sqrt(2 / 2), y) = +-1 and cosine = y / (2 sine) = +0, the signs being alike,
// whose angle is +-pi / 2 as atan2(+-1, +0) gives it: the double nearest pi / 2. Returns 0 for
// any other axes, and for squares that overflow or underflow, which the general way takes.
int turn_of_base_axes(const base_plane_texture& texture, double* cosine, double* sine,
                      double* angle) {
  const double* a = texture.a;
  const double* b = texture.b;
  if (!((a[1] == 0.0 && b[0] == 0.0) || (a[0] == 0.0 && b[1] == 0.0))) {
    return 0;
  }
  double y = 2.0 * a[0] * a[1] - 2.0 * b[0] * b[1];
  double x = (a[0] * a[0] - a[1] * a[1]) - (b[0] * b[0] - b[1] * b[1]);
  if (!(x != 0.0 && std::isfinite(x))) {
    return 0;
  }
  if (x > 0.0) {
    *cosine = 1.0;
    *sine = y;
    *angle = y;
  } else {
    *sine = std::copysign(1.0, y);
    *cosine = 0.0;
    *angle = std::copysign(pi / 2.0, y);
  }
  return 1;
}

fitted_fields fit_fields(const base_plane_texture& texture, double own_rotation, double own_xscale,
                         double own_yscale) {
  const double* a = texture.a;
  const double* b = texture.b;
  double c = 0.0;
  double s = 0.0;
  double angle = 0.0;
  if (!turn_of_base_axes(texture, &c, &s, &angle)) {
    turn_of_axes(texture, &c, &s);
    angle = std::atan2(s, c);
  }
  double a_length = a[0] * c + a[1] * s;
  double b_length = b[0] * s - b[1] * c;
  double a_error = larger(std::fabs(a[0] - a_length * c), std::fabs(a[1] - a_length * s));
  double b_error = larger(std::fabs(b[0] - b_length * s), std::fabs(b[1] + b_length * c));
  // Axes that the turn fits without an error, as those along the base axes are, have none as a
  // unit axis either: 0 over a length that is not 0 is 0, without the divisions.
  double residual = a_error == 0.0 && b_error == 0.0 && a_length != 0.0 && b_length != 0.0
                        ? 0.0
                        : larger(a_error / std::fabs(a_length), b_error / std::fabs(b_length));
  fitted_fields fit{angle * degrees_per_radian, 1.0 / a_length, 1.0 / b_length, residual,
                    larger(a_error, b_error)};
  fitted_fields turned{fit.rotation + 180.0, -fit.xscale, -fit.yscale, fit.residual,
                       fit.texels_per_unit};
  int fit_signs = signs_agree(fit.xscale, own_xscale) + signs_agree(fit.yscale, own_yscale);
  int turned_signs =
      signs_agree(turned.xscale, own_xscale) + signs_agree(turned.yscale, own_yscale);
  // How far the fit's turn lies from the line's own, in whole turns, modulo one turn: the turned
  // answer lies nearer when that is more than a quarter of a turn.
  double turns = (fit.rotation - own_rotation) / 360.0;
  int turned_nearer = std::fabs(turns - nearest_whole(turns)) > 0.25;
  if (turned_signs > fit_signs || (turned_signs == fit_signs && turned_nearer)) {
    fit = turned;
  }
  // The rotation modulo 360 nearest the line's own: a map converted there and back gets its own.
  // Past a few turns a float's steps are too coarse for a rotation, and it stays within one.
  if (std::fabs(own_rotation) <= max_own_turns * 360.0) {
    fit.rotation += 360.0 * nearest_whole((own_rotation - fit.rotation) / 360.0);
  } else if (fit.rotation > 180.0) {
    fit.rotation -= 360.0;
  }
  return fit;
}

// 1 when the line's own rotation and scales give the fit's texture to exact_texels at the points'
// distance from the origin.
int gives_own_fields(const fitted_fields& fit, double rotation, double xscale, double yscale,
                     double extent) {
  double turn_error = std::fabs(fit.rotation - rotation) / degrees_per_radian;
  // 1 / |x| is |1 / x|: a division's rounding does not depend on the signs.
  double x_reciprocal = 1.0 / xscale;
  double y_reciprocal = 1.0 / yscale;
  double error = turn_error * (std::fabs(x_reciprocal) + std::fabs(y_reciprocal)) +
                 std::fabs(1.0 / fit.xscale - x_reciprocal) +
                 std::fabs(1.0 / fit.yscale - y_reciprocal);
  return error * extent <= exact_texels;
}

// The largest magnitude of the three points' coordinates, at least 1: how far from the origin
// an error of an axis is multiplied.
double points_extent(const face_numbers& numbers) {
  double extent = 1.0;
  for (std::size_t i = valve_p1_x; is_coordinate(i); ++i) {
    extent = larger(extent, std::fabs(numbers.value[i]));
  }
  return extent;
}

float to_float(double value) {
  return static_cast<float>(value);
}

int all_finite(const standard_texture& texture) {
  return std::isfinite(texture.xoff) && std::isfinite(texture.yoff) &&
         std::isfinite(texture.rotation) && std::isfinite(texture.xscale) &&
         std::isfinite(texture.yscale) && texture.xscale != 0.0f && texture.yscale != 0.0f;
}

// The offsets, rotation and scales of a face line are finite.
int texture_numbers_finite(const face_numbers& numbers) {
  for (std::size_t place : {valve_xoff, valve_yoff, valve_rotation, valve_xscale, valve_yscale}) {
    if (!std::isfinite(numbers.value[place])) {
      return 0;
    }
  }
  return 1;
}

// The base row of a standard line's plane and its rotation's cosine and sine, as compilers take
// them. Returns 0 when the points give no plane or a texture number is not finite.
struct turned_row {
  const base_row* row;
  double c;
  double s;
};
int find_turned_row(const face_numbers& numbers, turned_row* turned) {
  face_plane plane;
  if (!find_plane(numbers, &plane) || !texture_numbers_finite(numbers)) {
    return 0;
  }
  turned->row = &winning_row(plane.normal);
  turned->c = 0.0;
  turned->s = 0.0;
  turn(numbers.value[valve_rotation], &turned->c, &turned->s);
  return 1;
}

}  // namespace

int standard_texture_axes(const face_numbers& numbers, vector3* u_axis, vector3* v_axis) {
  turned_row turned;
  if (!find_turned_row(numbers, &turned)) {
    return 0;
  }
  const base_row& row = *turned.row;
  double c = turned.c;
  double s = turned.s;
  // The s axis e_i turned: (cos, sin) on (i, j); the t axis -e_j turned: (sin, -cos).
  *u_axis = {0.0f, 0.0f, 0.0f};
  *v_axis = {0.0f, 0.0f, 0.0f};
  set_component(u_axis, row.s_axis, to_float(c));
  set_component(u_axis, row.t_axis, to_float(s));
  set_component(v_axis, row.s_axis, to_float(s));
  set_component(v_axis, row.t_axis, to_float(-c));
  return 1;
}

alignment_result fit_standard_texture(const face_numbers& numbers, const standard_texture& own,
                                      standard_texture* texture) {
  face_plane plane;
  if (!find_plane(numbers, &plane) || !texture_numbers_finite(numbers)) {
    return alignment_invalid;
  }
  double xscale = scale_value(numbers.value[valve_xscale]);
  double yscale = scale_value(numbers.value[valve_yscale]);
  vector3d u = vector_at(numbers, valve_u_axis_x);
  vector3d v = vector_at(numbers, valve_v_axis_x);
  vector3d s_axis = divided(u, xscale);
  vector3d t_axis = divided(v, yscale);
  double xoff = numbers.value[valve_xoff];
  double yoff = numbers.value[valve_yoff];
  double rotation = numbers.value[valve_rotation];
  if (!is_finite(s_axis) || !is_finite(t_axis)) {
    return alignment_invalid;
  }
  const base_row& row = winning_row(plane.normal);
  base_plane_texture moved;
  move_onto_base_plane(s_axis, xoff, plane, row, moved.a, &moved.s_offset);
  move_onto_base_plane(t_axis, yoff, plane, row, moved.b, &moved.t_offset);

  fitted_fields fit = fit_fields(moved, rotation, xscale, yscale);
  if (!std::isfinite(fit.xscale) || !std::isfinite(fit.yscale)) {
    return alignment_invalid;  // an axis that is zero, or along the normal, on the face
  }
  double extent = points_extent(numbers);
  // Sheared beyond the float steps of its axes, or so that the texture moves by more than a few
  // thousandths of a texel at the points' distance (an axis whose components differ by many
  // orders of magnitude): no standard line gives this texture.
  int sheared = fit.residual > exact_tolerance || fit.texels_per_unit * extent > exact_texels;
  *texture = {to_float(moved.s_offset), to_float(moved.t_offset), to_float(fit.rotation),
              to_float(fit.xscale), to_float(fit.yscale)};
  if (!sheared && gives_own_fields(fit, rotation, xscale, yscale, extent)) {
    // The line's own rotation and scales, as a line converted from the standard layout has them.
    texture->rotation = own.rotation;
    texture->xscale = own.xscale;
    texture->yscale = own.yscale;
  }
  if (sheared) {
    // The offsets match the texture at the centroid of the three points, which lie on the face
    // in maps that editors write, for the rotation and scales as the line carries them.
    const double* p = numbers.value;
    vector3d centre{(p[0] + p[3] + p[6]) / 3.0, (p[1] + p[4] + p[7]) / 3.0,
                    (p[2] + p[5] + p[8]) / 3.0};
    double c = 0.0;
    double s = 0.0;
    turn(text_value(texture->rotation), &c, &s);
    double written_xscale = scale_value(text_value(texture->xscale));
    double written_yscale = scale_value(text_value(texture->yscale));
    double ci = component(centre, row.s_axis);
    double cj = component(centre, row.t_axis);
    texture->xoff = to_float(dot(centre, s_axis) + xoff - (c * ci + s * cj) / written_xscale);
    texture->yoff = to_float(dot(centre, t_axis) + yoff - (s * ci - c * cj) / written_yscale);
  }
  alignment_result result = sheared ? alignment_fitted : alignment_exact;
  return all_finite(*texture) ? result : alignment_invalid;
}

int standard_projection(const face_numbers& numbers, compiled_projection* projection) {
  turned_row turned;
  if (!find_turned_row(numbers, &turned)) {
    return 0;
  }
  const base_row& row = *turned.row;
  double c = turned.c;
  double s = turned.s;
  double xscale = scale_value(numbers.value[valve_xscale]);
  double yscale = scale_value(numbers.value[valve_yscale]);
  *projection = {
      {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, numbers.value[valve_xoff], numbers.value[valve_yoff]};
  const auto i = static_cast<std::size_t>(row.s_axis);
  const auto j = static_cast<std::size_t>(row.t_axis);
  projection->s_axis[i] = c / xscale;
  projection->s_axis[j] = s / xscale;
  projection->t_axis[i] = s / yscale;
  projection->t_axis[j] = -c / yscale;
  return 1;
}

namespace {

vector3d widened(const vector3& v) {
  return {static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z)};
}

// The normal as find_plane takes it, less its length, which picks the same row; products and
// differences of floats, as good as exact in double.
vector3d unscaled_normal(const vector3& p1, const vector3& p2, const vector3& p3) {
  vector3d a = widened(p1);
  vector3d b = widened(p2);
  vector3d c = widened(p3);
  vector3d e1{a.x - b.x, a.y - b.y, a.z - b.z};
  vector3d e2{c.x - b.x, c.y - b.y, c.z - b.z};
  return {e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
}

// How far an axis component may lie from the compilers' and count as the same.
constexpr double same_component = 0.001;

// 1 when the face has a texture for compilers to show: its points span a plane and its numbers
// are finite.
int has_texture(const vector3d& n, float rotation, const vector3d& u, const vector3d& v) {
  return is_finite(n) && dot(n, n) != 0.0 && std::isfinite(rotation) && is_finite(u) &&
         is_finite(v);
}

}  // namespace

int face_texture_moves(const vector3& p1, const vector3& p2, const vector3& p3, float rotation,
                       const vector3& u_axis, const vector3& v_axis) {
  vector3d n = unscaled_normal(p1, p2, p3);
  vector3d u = widened(u_axis);
  vector3d v = widened(v_axis);
  if (!has_texture(n, rotation, u, v)) {
    return 0;
  }
  const base_row& row = winning_row(n);
  double cosine = 0.0;
  double sine = 0.0;
  turn(static_cast<double>(rotation), &cosine, &sine);
  // The s axis e_i turned: (cos, sin) on (i, j); the t axis -e_j turned: (sin, -cos).
  double s_axis[3] = {0.0, 0.0, 0.0};
  double t_axis[3] = {0.0, 0.0, 0.0};
  s_axis[row.s_axis] = cosine;
  s_axis[row.t_axis] = sine;
  t_axis[row.s_axis] = sine;
  t_axis[row.t_axis] = -cosine;
  const double given[6] = {u.x, u.y, u.z, v.x, v.y, v.z};
  const double derived[6] = {s_axis[0], s_axis[1], s_axis[2], t_axis[0], t_axis[1], t_axis[2]};
  for (int i = 0; i < 6; ++i) {
    if (std::fabs(given[i] - derived[i]) > same_component) {
      return 1;
    }
  }
  return 0;
}

namespace {

// The smaller of two numbers that are not NaN, without the library call.
double smaller(double a, double b) {
  return a < b ? a : b;
}

// Beyond this many degrees a rotation is left to face_texture_moves: 90 times a float's whole
// number of quarter turns stays exact well within it.
constexpr double max_quick_rotation = 1e6;
// A rotation farther than this from every quarter turn has a cosine and a sine both larger than
// sin(0.1 degrees) = 0.001745 in magnitude.
constexpr double off_quarter_degrees = 0.1;
// An axis component that small misses either by more than same_component.
constexpr double missing_component = 0.0005;
// Turned by any r, the s axis is (cos r, sin r) on the row's axes and the t axis (sin r, -cos r):
// axes that match them to same_component have u_i and -v_j, and u_j and v_i, within twice that
// of each other, rounding included.
constexpr double paired_components = 0.0021;

}  // namespace

int face_texture_moves_quickly(const vector3& p1, const vector3& p2, const vector3& p3,
                               float rotation, const vector3& u_axis, const vector3& v_axis) {
  vector3d n = unscaled_normal(p1, p2, p3);
  const double u[3] = {static_cast<double>(u_axis.x), static_cast<double>(u_axis.y),
                       static_cast<double>(u_axis.z)};
  const double v[3] = {static_cast<double>(v_axis.x), static_cast<double>(v_axis.y),
                       static_cast<double>(v_axis.z)};
  if (!has_texture(n, rotation, {u[0], u[1], u[2]}, {v[0], v[1], v[2]})) {
    return 0;
  }
  const base_row& row = winning_row(n);
  // Both axes are 0 along the normal's axis, whatever the rotation.
  if (std::fabs(u[row.normal_axis]) > same_component ||
      std::fabs(v[row.normal_axis]) > same_component) {
    return 1;
  }
  double ui = u[row.s_axis];
  double uj = u[row.t_axis];
  double vi = v[row.s_axis];
  double vj = v[row.t_axis];
  double r = static_cast<double>(rotation);
  if (!(std::fabs(r) <= max_quick_rotation)) {
    return face_texture_moves(p1, p2, p3, rotation, u_axis, v_axis);
  }
  double quarters = nearest_whole(r / 90.0);
  if (r == 90.0 * quarters) {
    // Cosine and sine exact, as turn gives them: the same differences as face_texture_moves.
    static constexpr double quarter_cosines[] = {1.0, 0.0, -1.0, 0.0};  // read, not built anew
    static constexpr double quarter_sines[] = {0.0, 1.0, 0.0, -1.0};
    int quarter = static_cast<int>(quarters) & 3;  // two's complement: -1 is the fourth
    double c = quarter_cosines[quarter];
    double s = quarter_sines[quarter];
    return std::fabs(ui - c) > same_component || std::fabs(uj - s) > same_component ||
           std::fabs(vi - s) > same_component || std::fabs(vj - -c) > same_component;
  }
  if (std::fabs(ui + vj) > paired_components || std::fabs(uj - vi) > paired_components) {
    return 1;
  }
  double smallest =
      smaller(smaller(std::fabs(ui), std::fabs(uj)), smaller(std::fabs(vi), std::fabs(vj)));
  if (std::fabs(r - 90.0 * quarters) >= off_quarter_degrees && smallest < missing_component) {
    return 1;
  }
  return face_texture_moves(p1, p2, p3, rotation, u_axis, v_axis);
}
