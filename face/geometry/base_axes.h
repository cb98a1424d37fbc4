// The standard layout's base axes as compilers pick and turn them, shared by the projection and
// the texture-moved test: the table's rows, the row a normal picks, and the turn by a rotation.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "geometry.h"

constexpr double pi = 3.14159265358979323846;
constexpr double degrees_per_radian = 180.0 / pi;

// A row of the standard layout's table of base axes: the axis and sign of its normal, and the
// axes of its s axis (always positive) and its t axis (always negative). Floor, ceiling, west,
// east, south, north.
struct base_row {
  std::size_t normal_axis;
  double normal_sign;
  std::size_t s_axis;
  std::size_t t_axis;
};
inline constexpr base_row base_rows[] = {
    {2, 1.0, 0, 1},  {2, -1.0, 0, 1}, {0, 1.0, 1, 2},
    {0, -1.0, 1, 2}, {1, 1.0, 0, 2},  {1, -1.0, 0, 2},
};

// The row whose normal lies nearest the plane's (finite): the first of the largest dot
// products, none if none is above 0. The rows' dot products are the normal's components and
// their negations, so the largest is the largest magnitude, taken by the row of its sign: a tie
// keeps the earlier row, z before x before y, and a zero normal gets the floor's. Scaling the
// normal keeps the order of its magnitudes but may make two that differ in their last bits
// equal, so the row of a face is that of its normal scaled as compilers scale it (compiled_row).
inline const base_row& winning_row(const vector3d& normal) {
  double x = std::fabs(normal[0]);
  double y = std::fabs(normal[1]);
  double z = std::fabs(normal[2]);
  if (z >= x && z >= y) {
    return base_rows[normal[2] < 0.0 ? 1 : 0];
  }
  if (x >= y) {
    return base_rows[normal[0] < 0.0 ? 3 : 2];
  }
  return base_rows[normal[1] < 0.0 ? 5 : 4];
}

// The row that compilers give the face whose points span n = (p1 - p2) x (p3 - p2)
// (plane_direction), of a squared length above 0 and finite. They scale n to unit length by
// multiplying it with 1 / |n| (VectorNormalize in q2tools-220, qv::normalize in ericw-tools) and
// compare those products. Rounded so, two magnitudes that are equal but for their last bits, as
// on a face at 45 degrees between two rows, can come out equal where the quotients n / |n| of
// plane_through do not, or apart where those are equal: the row follows the products. Away from
// such a tie the products and the quotients pick the same row.
//
// Each product is rounded by at most half a unit in its last place, so two magnitudes apart by
// more than a few such units keep their order, and two equal ones stay equal: only between those
// does the scaling decide, and most faces skip its square root and division.
inline const base_row& compiled_row(const vector3d& n) {
  double x = std::fabs(n[0]);
  double y = std::fabs(n[1]);
  double z = std::fabs(n[2]);
  double largest = std::max(x, std::max(y, z));
  double second = std::max(std::min(x, y), std::min(std::max(x, y), z));  // the middle one
  if (second == largest || second < largest * (1.0 - 0x1p-48)) {
    return winning_row(n);
  }
  double reciprocal = 1.0 / std::sqrt(dot(n, n));
  return winning_row({n[0] * reciprocal, n[1] * reciprocal, n[2] * reciprocal});
}

// The cosines and sines of the quarter turns 0, 90, 180 and 270 degrees, exact.
inline constexpr double quarter_cosines[] = {1.0, 0.0, -1.0, 0.0};
inline constexpr double quarter_sines[] = {0.0, 1.0, 0.0, -1.0};

// The cosine and sine of a rotation.
struct cosine_sine {
  double cosine;
  double sine;
};

// The cosine and sine of a rotation in degrees: exact for quarter turns, which are most of a
// map's rotations, and the same for every turn modulo 360.
inline cosine_sine turn(double degrees) {
  double r = degrees >= 0.0 && degrees < 360.0 ? degrees : std::fmod(degrees, 360.0);
  if (r < 0.0) {
    r += 360.0;
  }
  for (std::size_t quarter = 0; quarter < 4; ++quarter) {
    if (r == 90.0 * static_cast<double>(quarter)) {
      return {quarter_cosines[quarter], quarter_sines[quarter]};
    }
  }
  return {std::cos(r / degrees_per_radian), std::sin(r / degrees_per_radian)};
}

// The whole number nearest x, halves to even, by an addition's own rounding.
inline double nearest_whole(double x) {
  constexpr double two_to_52 = 4503599627370496.0;
  double magnitude = std::fabs(x);
  return magnitude < two_to_52 ? std::copysign((magnitude + two_to_52) - two_to_52, x) : x;
}
