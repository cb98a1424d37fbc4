// Whole points for a face: on its own plane where that plane has whole points, else as near the
// face as whole points go.
#include <cmath>
#include <cstdint>

#include "brush_polygon.h"

namespace {

// The largest component of a whole normal tried: 16 gives the slopes an editor's grid makes
// (1:2, 3:4, 1:16) and leaves the directions they miss far apart.
constexpr std::int64_t max_normal_component = 16;
// How far a plane may lie from a face and still be its plane, in units.
constexpr double same_plane_distance = 0.01;
// How near the whole normal's direction must come to the plane's: about a thousandth of a radian,
// which a small face would otherwise leave open.
constexpr double same_normal_cosine = 1.0 - 5e-7;
// Whole points on a plane are spread about this far apart, as an editor's are.
constexpr std::int64_t point_spread = 64;
// Spreading the points out from the second doubles their distance up to this many times.
constexpr int max_spreads = 12;

int is_whole(double x) {
  return std::isfinite(x) && std::nearbyint(x) == x;
}

std::int64_t greatest_divisor(std::int64_t a, std::int64_t b) {
  a = a < 0 ? -a : a;
  b = b < 0 ? -b : b;
  while (b != 0) {
    std::int64_t r = a % b;
    a = b;
    b = r;
  }
  return a;
}

// A plane m . x = d with m and d whole.
struct whole_plane {
  std::int64_t m[3];
  std::int64_t d;
};

// The largest distance from the plane m . x = d to the vertices.
double largest_distance(const vector3d& m, double d, const vector3d* vertices, std::size_t count) {
  double length = std::sqrt(dot(m, m));
  double largest = 0.0;
  for (std::size_t v = 0; v < count; ++v) {
    double distance = std::fabs(dot(m, vertices[v]) - d) / length;
    largest = distance > largest ? distance : largest;
  }
  return largest;
}

// The whole plane with the smallest largest component whose normal rounds to the plane's and
// which stays within same_plane_distance of every vertex. Returns 0 when there is none.
int find_whole_plane(const brush_plane& plane, const vector3d& centre, const vector3d* vertices,
                     std::size_t count, whole_plane* found) {
  const vector3d& n = plane.normal;
  std::size_t k = 0;
  for (std::size_t i = 1; i < 3; ++i) {
    if (std::fabs(n[i]) > std::fabs(n[k])) {
      k = i;
    }
  }
  for (std::int64_t q = 1; q <= max_normal_component; ++q) {
    whole_plane candidate{};
    vector3d m;
    for (std::size_t i = 0; i < 3; ++i) {
      m[i] = std::nearbyint(n[i] / std::fabs(n[k]) * static_cast<double>(q));
      candidate.m[i] = static_cast<std::int64_t>(m[i]);
    }
    std::int64_t divisor =
        greatest_divisor(greatest_divisor(candidate.m[0], candidate.m[1]), candidate.m[2]);
    double length = std::sqrt(dot(m, m));
    if (divisor != 1 || dot(m, n) / length < same_normal_cosine) {
      continue;
    }
    double d = std::nearbyint(dot(m, centre));
    if (largest_distance(m, d, vertices, count) <= same_plane_distance) {
      candidate.d = static_cast<std::int64_t>(d);
      *found = candidate;
      return 1;
    }
  }
  return 0;
}

// Three whole points on the plane near centre: the point p2 nearest it, and p1 and p3 along two
// whole directions of the plane, m x e_i and m x e_j for the axes other than m's largest, in the
// order that gives (p1 - p2) x (p3 - p2) the direction of m.
void points_on_plane(const whole_plane& plane, const vector3d& centre, vector3d* written) {
  const std::int64_t* m = plane.m;
  std::size_t k = 0;
  for (std::size_t c = 1; c < 3; ++c) {
    if ((m[c] < 0 ? -m[c] : m[c]) > (m[k] < 0 ? -m[k] : m[k])) {
      k = c;
    }
  }
  std::size_t i = (k + 1) % 3;
  std::size_t j = (k + 2) % 3;
  std::int64_t mk = m[k] < 0 ? -m[k] : m[k];
  // Each run of mk values of x_i holds one with a whole x_k for every x_j, since m is primitive.
  std::int64_t base[3] = {};
  double best = -1.0;
  auto ci = static_cast<std::int64_t>(std::nearbyint(centre[i]));
  auto cj = static_cast<std::int64_t>(std::nearbyint(centre[j]));
  for (std::int64_t di = -mk; di <= mk; ++di) {
    for (std::int64_t dj = -mk; dj <= mk; ++dj) {
      std::int64_t rest = plane.d - m[i] * (ci + di) - m[j] * (cj + dj);
      if (rest % m[k] != 0) {
        continue;
      }
      std::int64_t point[3];
      point[i] = ci + di;
      point[j] = cj + dj;
      point[k] = rest / m[k];
      double distance = 0.0;
      for (std::size_t c = 0; c < 3; ++c) {
        double delta = static_cast<double>(point[c]) - centre[c];
        distance += delta * delta;
      }
      if (best < 0.0 || distance < best) {
        best = distance;
        base[0] = point[0];
        base[1] = point[1];
        base[2] = point[2];
      }
    }
  }
  // m x e_i and m x e_j; their cross product is (m . (e_i x e_j)) m = m_k m, as e_i x e_j = e_k.
  std::int64_t along_i[3] = {};
  std::int64_t along_j[3] = {};
  along_i[j] = m[k];
  along_i[k] = -m[j];
  along_j[i] = -m[k];
  along_j[k] = m[i];
  std::int64_t spread = point_spread / mk > 1 ? point_spread / mk : 1;
  const std::int64_t* first = m[k] > 0 ? along_i : along_j;
  const std::int64_t* third = m[k] > 0 ? along_j : along_i;
  for (std::size_t c = 0; c < 3; ++c) {
    written[0][c] = static_cast<double>(base[c] + first[c] * spread);
    written[1][c] = static_cast<double>(base[c]);
    written[2][c] = static_cast<double>(base[c] + third[c] * spread);
  }
}

// The points rounded, after moving the first and the third 2^spreads times as far from the
// second. Returns 1 when they make a plane facing the way of normal.
int round_points(const vector3d* points, int spreads, const vector3d& normal, vector3d* written) {
  double factor = std::ldexp(1.0, spreads);
  for (std::size_t c = 0; c < 3; ++c) {
    double p2 = points[1][c];
    written[0][c] = std::nearbyint(p2 + (points[0][c] - p2) * factor);
    written[1][c] = std::nearbyint(p2);
    written[2][c] = std::nearbyint(p2 + (points[2][c] - p2) * factor);
  }
  brush_plane rounded = plane_through(written);
  return rounded.valid && dot(rounded.normal, normal) > 0.0;
}

}  // namespace

vector3d vertex_centre(const vector3d* vertices, std::size_t count) {
  vector3d centre{0.0, 0.0, 0.0};
  for (std::size_t v = 0; v < count; ++v) {
    for (std::size_t c = 0; c < 3; ++c) {
      centre[c] += vertices[v][c];
    }
  }
  for (std::size_t c = 0; c < 3; ++c) {
    centre[c] /= static_cast<double>(count);
  }
  return centre;
}

int choose_whole_points(const vector3d* points, const brush_plane& plane, const vector3d* vertices,
                        std::size_t count, vector3d* written) {
  int all_whole = 1;
  for (std::size_t p = 0; p < 3; ++p) {
    written[p] = points[p];
    for (double coordinate : points[p]) {
      all_whole = all_whole && is_whole(coordinate);
    }
  }
  if (all_whole) {
    return 0;
  }
  vector3d centre = vertex_centre(vertices, count);
  whole_plane whole;
  if (plane.valid && find_whole_plane(plane, centre, vertices, count, &whole)) {
    points_on_plane(whole, centre, written);
    return 0;
  }
  int facing = 0;
  for (int spreads = 0; spreads <= max_spreads && !facing; ++spreads) {
    facing = round_points(points, spreads, plane.normal, written);
  }
  if (!facing) {
    round_points(points, 0, plane.normal, written);
  }
  brush_plane moved = plane_through(written);
  return !moved.valid ||
         largest_distance(moved.normal, moved.distance, vertices, count) > same_plane_distance;
}
