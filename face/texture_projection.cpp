// The texture projection of both layouts as map compilers compute it, and the fields that keep a
// face's texture where it was when the face changes layout.
//
// A compiler reads the numbers of a face line from their text in double precision, so the
// projection here is computed in double precision from the values of the texts the tool writes
// (text_value): the base row of a 45 degree face is a near-tie that single precision would
// decide otherwise. What is written is rounded to float once, at the end.
#include <cmath>

#include "face_line.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double degrees_per_radian = 180.0 / pi;

struct vector3d {
  double x;
  double y;
  double z;
};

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

int find_plane(const face_numbers& numbers, face_plane* plane) {
  vector3d a = vector_at(numbers, 0);
  vector3d b = vector_at(numbers, 3);
  vector3d c = vector_at(numbers, 6);
  vector3d e1{a.x - b.x, a.y - b.y, a.z - b.z};
  vector3d e2{c.x - b.x, c.y - b.y, c.z - b.z};
  vector3d n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
  double length = std::sqrt(dot(n, n));
  if (!(length > 0.0) || !std::isfinite(length) || !is_finite(a)) {
    return 0;
  }
  plane->normal = {n.x / length, n.y / length, n.z / length};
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

// The row whose normal lies nearest the plane's: the first of the largest dot products.
const base_row& winning_row(const vector3d& normal) {
  const base_row* best = &base_rows[0];
  double best_dot = 0.0;
  for (const base_row& row : base_rows) {
    double d = row.normal_sign * component(normal, row.normal_axis);
    if (d > best_dot) {  // a tie keeps the earlier row
      best_dot = d;
      best = &row;
    }
  }
  return *best;
}

// The cosine and sine of a rotation in degrees: exact for quarter turns, which are most of a
// map's rotations, and the same for every turn modulo 360.
void turn(double degrees, double* cosine, double* sine) {
  double r = std::fmod(degrees, 360.0);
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

// A scale as compilers use it: 0 counts as 1.
double scale_value(double scale) {
  return scale == 0.0 ? 1.0 : scale;
}

int signs_agree(double a, double b) {
  return (a < 0.0) == (b < 0.0);
}

// The angle from a to b in degrees, modulo 360, between 0 and 180.
double angle_between(double a, double b) {
  double d = std::fabs(std::fmod(a - b, 360.0));
  return d > 180.0 ? 360.0 - d : d;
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
  double lambda = component(axis, row.normal_axis) / component(plane.normal, row.normal_axis);
  moved[0] = component(axis, row.s_axis) - lambda * component(plane.normal, row.s_axis);
  moved[1] = component(axis, row.t_axis) - lambda * component(plane.normal, row.t_axis);
  *moved_offset = offset + lambda * plane.distance;
}

// How closely the axes of a standard line must give a and b for the line to count as exact:
// a few float steps of a unit axis.
constexpr double exact_tolerance = 2.5e-7;
// And how few texels the texture of a face counted as exact may move, by that measure.
constexpr double exact_texels = 0.002;

// 1 when the standard fields rotation, xscale and yscale give the base-plane axes a and b to
// float precision: s axis (cos, sin) / xscale, t axis (sin, -cos) / yscale.
int gives_axes(double rotation, double xscale, double yscale, const base_plane_texture& texture) {
  double c = 0.0;
  double s = 0.0;
  turn(rotation, &c, &s);
  return std::fabs(texture.a[0] * xscale - c) <= exact_tolerance &&
         std::fabs(texture.a[1] * xscale - s) <= exact_tolerance &&
         std::fabs(texture.b[0] * yscale - s) <= exact_tolerance &&
         std::fabs(texture.b[1] * yscale + c) <= exact_tolerance;
}

// The standard fields nearest to a and b: the least-squares fit of the 2 x 2 map [a; b] by
// diag(1 / xscale, 1 / yscale) times [[c, s], [s, -c]]. For a rotation r the best scales follow
// from projecting a on (cos r, sin r) and b on (sin r, -cos r); the best r maximises the sum of
// the squares of those projections, which is where 2r is the angle of a^2 - b^2 taken as complex
// numbers. Of the two equal answers, r and r + 180 with both scales negated, the one whose scale
// signs, and then rotation, lie nearest the Valve 220 line's own is taken.
struct fitted_fields {
  double rotation;
  double xscale;
  double yscale;
  double residual;         // the largest error of an axis component, as a unit axis
  double texels_per_unit;  // the largest error of an axis component, in texels per unit
};

fitted_fields fit_fields(const base_plane_texture& texture, double own_rotation, double own_xscale,
                         double own_yscale) {
  const double* a = texture.a;
  const double* b = texture.b;
  double y = 2.0 * a[0] * a[1] - 2.0 * b[0] * b[1];
  double x = (a[0] * a[0] - a[1] * a[1]) - (b[0] * b[0] - b[1] * b[1]);
  double r = 0.5 * std::atan2(y, x);
  double c = std::cos(r);
  double s = std::sin(r);
  double a_length = a[0] * c + a[1] * s;
  double b_length = b[0] * s - b[1] * c;
  double a_error = std::fmax(std::fabs(a[0] - a_length * c), std::fabs(a[1] - a_length * s));
  double b_error = std::fmax(std::fabs(b[0] - b_length * s), std::fabs(b[1] + b_length * c));
  fitted_fields fit{r * degrees_per_radian, 1.0 / a_length, 1.0 / b_length,
                    std::fmax(a_error / std::fabs(a_length), b_error / std::fabs(b_length)),
                    std::fmax(a_error, b_error)};
  fitted_fields turned{fit.rotation + 180.0, -fit.xscale, -fit.yscale, fit.residual,
                       fit.texels_per_unit};
  int fit_signs = signs_agree(fit.xscale, own_xscale) + signs_agree(fit.yscale, own_yscale);
  int turned_signs =
      signs_agree(turned.xscale, own_xscale) + signs_agree(turned.yscale, own_yscale);
  if (turned_signs > fit_signs ||
      (turned_signs == fit_signs &&
       angle_between(turned.rotation, own_rotation) < angle_between(fit.rotation, own_rotation))) {
    fit = turned;
  }
  // The rotation modulo 360 nearest the line's own: a map converted there and back gets its own.
  fit.rotation += 360.0 * std::round((own_rotation - fit.rotation) / 360.0);
  return fit;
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
  for (std::size_t place : {xoff_place, yoff_place, rotation_place, xscale_place, yscale_place}) {
    if (!std::isfinite(numbers.value[place])) {
      return 0;
    }
  }
  return 1;
}

}  // namespace

int standard_texture_axes(const face_numbers& numbers, vector3* u_axis, vector3* v_axis) {
  face_plane plane;
  if (!find_plane(numbers, &plane) || !texture_numbers_finite(numbers)) {
    return 0;
  }
  const base_row& row = winning_row(plane.normal);
  double c = 0.0;
  double s = 0.0;
  turn(numbers.value[rotation_place], &c, &s);
  // The s axis e_i turned: (cos, sin) on (i, j); the t axis -e_j turned: (sin, -cos).
  *u_axis = {0.0f, 0.0f, 0.0f};
  *v_axis = {0.0f, 0.0f, 0.0f};
  set_component(u_axis, row.s_axis, to_float(c));
  set_component(u_axis, row.t_axis, to_float(s));
  set_component(v_axis, row.s_axis, to_float(s));
  set_component(v_axis, row.t_axis, to_float(-c));
  return 1;
}

alignment_result fit_standard_texture(const valve_face& face, const face_numbers& numbers,
                                      standard_texture* texture) {
  face_plane plane;
  if (!find_plane(numbers, &plane) || !texture_numbers_finite(numbers)) {
    return alignment_invalid;
  }
  double xscale = scale_value(numbers.value[xscale_place]);
  double yscale = scale_value(numbers.value[yscale_place]);
  vector3d u = vector_at(numbers, u_axis_place);
  vector3d v = vector_at(numbers, v_axis_place);
  vector3d s_axis{u.x / xscale, u.y / xscale, u.z / xscale};
  vector3d t_axis{v.x / yscale, v.y / yscale, v.z / yscale};
  double xoff = numbers.value[xoff_place];
  double yoff = numbers.value[yoff_place];
  double rotation = numbers.value[rotation_place];
  if (!is_finite(s_axis) || !is_finite(t_axis)) {
    return alignment_invalid;
  }
  const base_row& row = winning_row(plane.normal);
  base_plane_texture moved;
  move_onto_base_plane(s_axis, xoff, plane, row, moved.a, &moved.s_offset);
  move_onto_base_plane(t_axis, yoff, plane, row, moved.b, &moved.t_offset);

  alignment_result result = alignment_exact;
  if (gives_axes(rotation, xscale, yscale, moved)) {
    // The line's own rotation and scales, as a line converted from the standard layout has them.
    *texture = {to_float(moved.s_offset), to_float(moved.t_offset), face.rotation, face.xscale,
                face.yscale};
  } else {
    fitted_fields fit = fit_fields(moved, rotation, xscale, yscale);
    double s_offset = moved.s_offset;
    double t_offset = moved.t_offset;
    // Sheared beyond the float steps of its axes, or so that the texture moves by more than a
    // few thousandths of a texel at the points' distance from the origin (an axis whose
    // components differ by many orders of magnitude).
    const double* p = numbers.value;
    double extent = 1.0;
    for (std::size_t i = 0; i < 9; ++i) {
      extent = std::fmax(extent, std::fabs(p[i]));
    }
    if (fit.residual > exact_tolerance || fit.texels_per_unit * extent > exact_texels) {
      // Sheared: no standard line gives this texture. The offsets match it at the centroid of
      // the three points, which lie on the face in maps that editors write.
      result = alignment_fitted;
      vector3d centre{(p[0] + p[3] + p[6]) / 3.0, (p[1] + p[4] + p[7]) / 3.0,
                      (p[2] + p[5] + p[8]) / 3.0};
      double c = 0.0;
      double s = 0.0;
      turn(fit.rotation, &c, &s);
      double ci = component(centre, row.s_axis);
      double cj = component(centre, row.t_axis);
      s_offset = dot(centre, s_axis) + xoff - (c * ci + s * cj) / fit.xscale;
      t_offset = dot(centre, t_axis) + yoff - (s * ci - c * cj) / fit.yscale;
    }
    *texture = {to_float(s_offset), to_float(t_offset), to_float(fit.rotation),
                to_float(fit.xscale), to_float(fit.yscale)};
  }
  return all_finite(*texture) ? result : alignment_invalid;
}
