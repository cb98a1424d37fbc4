// The texture projection of both layouts as map compilers compute it, and the fields that keep a
// face's texture where it was when the face changes layout.
//
// A compiler reads the numbers of a face line from their text in double precision, so the
// projection here is computed in double precision from the numbers as compilers read them
// (compiled_face): the base row of a 45 degree face is a near-tie that single precision would
// decide otherwise. What is written is rounded to float once, at the end.
#include "texture_projection.h"

#include <cmath>

#include "base_axes.h"
#include "number_text.h"

namespace {

// The larger of two numbers that are not NaN.
double larger(double a, double b) {
  return a > b ? a : b;
}

void set_component(vector3* v, std::size_t axis, float value) {
  (axis == 0 ? v->x : axis == 1 ? v->y : v->z) = value;
}

// v / scale, component by component; a division by 1, the scale of most faces, is exact.
vector3d divided(const vector3d& v, double scale) {
  if (scale == 1.0) {
    return v;
  }
  return {v[0] / scale, v[1] / scale, v[2] / scale};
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
void move_onto_base_plane(const vector3d& axis, double offset, const brush_plane& plane,
                          const base_row& row, double moved[2], double* moved_offset) {
  double along = axis[row.normal_axis];
  double normal_part = plane.normal[row.normal_axis];
  // A floor's or a wall's normal is 1 or -1 there, and a division by either is exact.
  double lambda = normal_part == 1.0 ? along : normal_part == -1.0 ? -along : along / normal_part;
  moved[0] = axis[row.s_axis] - lambda * plane.normal[row.s_axis];
  moved[1] = axis[row.t_axis] - lambda * plane.normal[row.t_axis];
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
double points_extent(const compiled_face& face) {
  double extent = 1.0;
  for (const vector3d& point : face.points) {
    for (double coordinate : point) {
      extent = larger(extent, std::fabs(coordinate));
    }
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
int texture_numbers_finite(const compiled_face& face) {
  for (double number : {face.xoff, face.yoff, face.rotation, face.xscale, face.yscale}) {
    if (!std::isfinite(number)) {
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
[[gnu::always_inline]] inline int find_turned_row(const compiled_face& face, turned_row* turned) {
  brush_plane plane = plane_through(face.points);
  if (!plane.valid || !texture_numbers_finite(face)) {
    return 0;
  }
  turned->row = &compiled_row(plane_direction(face.points[0], face.points[1], face.points[2]));
  cosine_sine turning = turn(face.rotation);
  turned->c = turning.cosine;
  turned->s = turning.sine;
  return 1;
}

}  // namespace

int standard_texture_axes(const compiled_face& face, vector3* u_axis, vector3* v_axis) {
  turned_row turned;
  if (!find_turned_row(face, &turned)) {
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

alignment_result fit_standard_texture(const compiled_face& face, const standard_texture& own,
                                      standard_texture* texture) {
  brush_plane plane = plane_through(face.points);
  if (!plane.valid || !texture_numbers_finite(face)) {
    return alignment_invalid;
  }
  double xscale = scale_value(face.xscale);
  double yscale = scale_value(face.yscale);
  vector3d s_axis = divided(face.u_axis, xscale);
  vector3d t_axis = divided(face.v_axis, yscale);
  double xoff = face.xoff;
  double yoff = face.yoff;
  double rotation = face.rotation;
  if (!is_finite(s_axis) || !is_finite(t_axis)) {
    return alignment_invalid;
  }
  const base_row& row =
      compiled_row(plane_direction(face.points[0], face.points[1], face.points[2]));
  base_plane_texture moved;
  move_onto_base_plane(s_axis, xoff, plane, row, moved.a, &moved.s_offset);
  move_onto_base_plane(t_axis, yoff, plane, row, moved.b, &moved.t_offset);

  fitted_fields fit = fit_fields(moved, rotation, xscale, yscale);
  if (!std::isfinite(fit.xscale) || !std::isfinite(fit.yscale)) {
    return alignment_invalid;  // an axis that is zero, or along the normal, on the face
  }
  double extent = points_extent(face);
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
    const vector3d* p = face.points;
    vector3d centre{(p[0][0] + p[1][0] + p[2][0]) / 3.0, (p[0][1] + p[1][1] + p[2][1]) / 3.0,
                    (p[0][2] + p[1][2] + p[2][2]) / 3.0};
    cosine_sine written = turn(text_value(texture->rotation));
    double c = written.cosine;
    double s = written.sine;
    double written_xscale = scale_value(text_value(texture->xscale));
    double written_yscale = scale_value(text_value(texture->yscale));
    double ci = centre[row.s_axis];
    double cj = centre[row.t_axis];
    texture->xoff = to_float(dot(centre, s_axis) + xoff - (c * ci + s * cj) / written_xscale);
    texture->yoff = to_float(dot(centre, t_axis) + yoff - (s * ci - c * cj) / written_yscale);
  }
  alignment_result result = sheared ? alignment_fitted : alignment_exact;
  return all_finite(*texture) ? result : alignment_invalid;
}

int standard_projection(const compiled_face& face, compiled_projection* projection) {
  turned_row turned;
  if (!find_turned_row(face, &turned)) {
    return 0;
  }
  const base_row& row = *turned.row;
  double c = turned.c;
  double s = turned.s;
  double xscale = scale_value(face.xscale);
  double yscale = scale_value(face.yscale);
  *projection = {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, face.xoff, face.yoff};
  const std::size_t i = row.s_axis;
  const std::size_t j = row.t_axis;
  projection->s_axis[i] = c / xscale;
  projection->s_axis[j] = s / xscale;
  projection->t_axis[i] = s / yscale;
  projection->t_axis[j] = -c / yscale;
  return 1;
}
