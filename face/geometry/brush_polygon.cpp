// The planes of a brush and the polygon of each of its faces: the face's plane clipped by the
// half-spaces of the others, as compilers cut a brush into its faces.
#include <cmath>

#include "whole_numbers.h"

namespace {

constexpr double base_winding_size = 1e6;  // half the side of the square a face starts from
constexpr double unbounded_size = 5e5;     // a vertex this far out was never clipped
constexpr double clip_epsilon = 1e-6;      // points this close to a plane are on it

double dot(const double* a, const double* b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void cross(const double* a, const double* b, double* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

struct polygon {
  double vertices[max_polygon_vertices][3];
  std::size_t count;
};

// The part of from on the side normal . x <= distance, into to (Sutherland-Hodgman). Each clip
// adds at most one vertex.
void clip_polygon(const polygon& from, const brush_plane& plane, polygon* to) {
  to->count = 0;
  for (std::size_t i = 0; i < from.count && to->count + 2 <= max_polygon_vertices; ++i) {
    const double* a = from.vertices[i];
    const double* b = from.vertices[(i + 1) % from.count];
    double da = dot(plane.normal, a) - plane.distance;
    double db = dot(plane.normal, b) - plane.distance;
    if (da <= clip_epsilon) {
      double* kept = to->vertices[to->count++];
      kept[0] = a[0];
      kept[1] = a[1];
      kept[2] = a[2];
    }
    if ((da < -clip_epsilon && db > clip_epsilon) || (da > clip_epsilon && db < -clip_epsilon)) {
      double k = da / (da - db);
      double* cut = to->vertices[to->count++];
      for (std::size_t c = 0; c < 3; ++c) {
        cut[c] = a[c] + (b[c] - a[c]) * k;
      }
    }
  }
}

// A square on the plane around its point nearest the origin.
void base_winding(const brush_plane& plane, polygon* square) {
  const double* n = plane.normal;
  std::size_t major = 0;
  for (std::size_t i = 1; i < 3; ++i) {
    if (std::fabs(n[i]) > std::fabs(n[major])) {
      major = i;
    }
  }
  double up[3] = {major == 2 ? 1.0 : 0.0, 0.0, major == 2 ? 0.0 : 1.0};
  double along = dot(up, n);
  for (std::size_t c = 0; c < 3; ++c) {
    up[c] -= n[c] * along;
  }
  double length = std::sqrt(dot(up, up));
  double right[3];
  for (double& c : up) {
    c = c / length * base_winding_size;
  }
  cross(up, n, right);
  const double corners[4][2] = {{-1.0, 1.0}, {1.0, 1.0}, {1.0, -1.0}, {-1.0, -1.0}};
  for (std::size_t v = 0; v < 4; ++v) {
    for (std::size_t c = 0; c < 3; ++c) {
      square->vertices[v][c] =
          n[c] * plane.distance + right[c] * corners[v][0] + up[c] * corners[v][1];
    }
  }
  square->count = 4;
}

}  // namespace

brush_plane plane_through(const double* points) {
  brush_plane plane{{0.0, 0.0, 0.0}, 0.0, 0};
  const double* p1 = points;
  const double* p2 = points + 3;
  const double* p3 = points + 6;
  const double e1[3] = {p1[0] - p2[0], p1[1] - p2[1], p1[2] - p2[2]};
  const double e2[3] = {p3[0] - p2[0], p3[1] - p2[1], p3[2] - p2[2]};
  double n[3];
  cross(e1, e2, n);
  double length = std::sqrt(dot(n, n));
  if (!(length > 0.0) || !std::isfinite(length)) {
    return plane;
  }
  for (std::size_t c = 0; c < 3; ++c) {
    plane.normal[c] = n[c] / length;
  }
  plane.distance = dot(plane.normal, p1);
  plane.valid = std::isfinite(plane.distance);
  return plane;
}

std::size_t face_polygon(const brush_planes& brush, std::size_t index, double (*vertices)[3]) {
  const brush_plane& plane = brush.planes[index];
  if (!plane.valid) {
    return 0;
  }
  polygon buffers[2];
  base_winding(plane, &buffers[0]);
  std::size_t at = 0;
  for (std::size_t other = 0; other < brush.count && buffers[at].count != 0; ++other) {
    if (other != index && brush.planes[other].valid) {
      clip_polygon(buffers[at], brush.planes[other], &buffers[1 - at]);
      at = 1 - at;
    }
  }
  const polygon& face = buffers[at];
  if (face.count < 3) {
    return 0;
  }
  for (std::size_t v = 0; v < face.count; ++v) {
    for (std::size_t c = 0; c < 3; ++c) {
      if (!(std::fabs(face.vertices[v][c]) < unbounded_size)) {
        return 0;
      }
      vertices[v][c] = face.vertices[v][c];
    }
  }
  return face.count;
}
