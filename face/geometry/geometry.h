// The vocabulary of the compilers' geometry: vectors, the plane through a face's three points, and
// the record of a face's numbers that the geometry takes. Map compilers read a face line's numbers
// from their text in double precision and work on them so; the geometry does the same, and knows
// nothing of how a face line is written: the face text fills a compiled_face from its fields.
#pragma once

#include <array>
#include <cfloat>
#include <cmath>
#include <cstddef>

// A point or an axis as a face line carries it, in single precision.
struct vector3 {
  float x;
  float y;
  float z;
};

// A point or a direction as compilers compute with it, in double precision, component 0 x.
using vector3d = std::array<double, 3>;

inline vector3d widened(const vector3& v) {
  return {static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z)};
}

inline double dot(const vector3d& a, const vector3d& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

inline vector3d cross(const vector3d& a, const vector3d& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

inline vector3d difference(const vector3d& a, const vector3d& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

inline int is_finite(const vector3d& v) {
  return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// A texture scale as compilers use it: 0 counts as 1.
inline double scale_value(double scale) {
  return scale == 0.0 ? 1.0 : scale;
}

// The numbers of a face line as compilers read them, in double precision from their texts. A
// standard line has no axes: its u_axis and v_axis are not read. xoff goes with u_axis and yoff
// with v_axis, as a Valve 220 line writes them.
struct compiled_face {
  vector3d points[3];
  vector3d u_axis;
  vector3d v_axis;
  double xoff;
  double yoff;
  double rotation;
  double xscale;
  double yscale;
};

// The plane of a face line as compilers take it: normal = normalise((p1 - p2) x (p3 - p2)),
// distance = normal . p1; a brush lies on the side normal . x <= distance.
struct brush_plane {
  vector3d normal;
  double distance;
  int valid;  // 0 when the points lie on one line or a number is not finite
};

// (p1 - p2) x (p3 - p2): the plane's normal before it is scaled to unit length, whose largest
// component already picks a face's base axes.
inline vector3d plane_direction(const vector3d& p1, const vector3d& p2, const vector3d& p3) {
  return cross(difference(p1, p2), difference(p3, p2));
}

// A component of a normal that lies along a world axis, divided by the normal's length: a zero
// with its sign, or 1 with the sign of the component.
inline double unit_part(double component) {
  return std::copysign(component == 0.0 ? 0.0 : 1.0, component);
}

// The plane through three points, as above, each step rounded in double as compilers round it,
// which keeps a floor's or a wall's normal exact: compilers snap such a normal to the axis, and
// the square root and divisions give the same.
inline brush_plane plane_through(const vector3d* points) {
  brush_plane plane{{0.0, 0.0, 0.0}, 0.0, 0};
  vector3d n = plane_direction(points[0], points[1], points[2]);
  double squared_length = dot(n, n);
  // The length's square root is above 0 and finite when its square is.
  if (!(squared_length > 0.0) || !std::isfinite(squared_length)) {
    return plane;
  }
  if (squared_length >= DBL_MIN && (n[0] == 0.0) + (n[1] == 0.0) + (n[2] == 0.0) == 2) {
    // A floor or a wall: n = k e_i, whose squared length k^2, rounded, is not below the least
    // normal double, so that its square root is |k| again (in binary floating point the square
    // root of a square, each correctly rounded, gives back the magnitude). The zeros over |k|
    // keep their signs, and k / |k| is 1 with the sign of k: the divisions' answers, without them.
    plane.normal = {unit_part(n[0]), unit_part(n[1]), unit_part(n[2])};
  } else {
    double length = std::sqrt(squared_length);
    plane.normal = {n[0] / length, n[1] / length, n[2] / length};
  }
  plane.distance = dot(plane.normal, points[0]);
  plane.valid = std::isfinite(plane.distance);
  return plane;
}
