// The test of whether a converted face's texture moved: its axes against the base axes that
// compilers take from its standard line.
#include <cmath>

#include "base_axes.h"
#include "texture_projection.h"

namespace {

// The normal as plane_through takes it, less its length, whose row compiled_row finds: products
// and differences of floats, as good as exact in double.
vector3d unscaled_normal(const vector3& p1, const vector3& p2, const vector3& p3) {
  return plane_direction(widened(p1), widened(p2), widened(p3));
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
  const base_row& row = compiled_row(n);
  cosine_sine turned = turn(static_cast<double>(rotation));
  double cosine = turned.cosine;
  double sine = turned.sine;
  // The s axis e_i turned: (cos, sin) on (i, j); the t axis -e_j turned: (sin, -cos).
  double s_axis[3] = {0.0, 0.0, 0.0};
  double t_axis[3] = {0.0, 0.0, 0.0};
  s_axis[row.s_axis] = cosine;
  s_axis[row.t_axis] = sine;
  t_axis[row.s_axis] = sine;
  t_axis[row.t_axis] = -cosine;
  const double given[6] = {u[0], u[1], u[2], v[0], v[1], v[2]};
  const double derived[6] = {s_axis[0], s_axis[1], s_axis[2], t_axis[0], t_axis[1], t_axis[2]};
  for (int i = 0; i < 6; ++i) {
    if (std::fabs(given[i] - derived[i]) > same_component) {
      return 1;
    }
  }
  return 0;
}

namespace {

// The smaller of two numbers that are not NaN.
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
  const vector3d u = widened(u_axis);
  const vector3d v = widened(v_axis);
  if (!has_texture(n, rotation, u, v)) {
    return 0;
  }
  const base_row& row = compiled_row(n);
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
    auto quarter = static_cast<std::size_t>(static_cast<int>(quarters) & 3);  // -1 is the fourth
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
