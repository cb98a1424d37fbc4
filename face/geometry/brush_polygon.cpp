// The planes of a brush and the polygon of each of its faces: the face's plane clipped by the
// half-spaces of the others, as compilers cut a brush into its faces.
#include "brush_polygon.h"

#include <cmath>

namespace {

constexpr double base_winding_size = 1e6;  // half the side of the square a face starts from
constexpr double unbounded_size = 5e5;     // a vertex this far out was never clipped
constexpr double clip_epsilon = 1e-6;      // points this close to a plane are on it

struct polygon {
  vector3d vertices[max_polygon_vertices];
  std::size_t count;
};

// The part of from on the side normal . x <= distance, into to (Sutherland-Hodgman). Each clip
// adds at most one vertex.
void clip_polygon(const polygon& from, const brush_plane& plane, polygon* to) {
  to->count = 0;
  for (std::size_t i = 0; i < from.count && to->count + 2 <= max_polygon_vertices; ++i) {
    const vector3d& a = from.vertices[i];
    const vector3d& b = from.vertices[(i + 1) % from.count];
    double da = dot(plane.normal, a) - plane.distance;
    double db = dot(plane.normal, b) - plane.distance;
    if (da <= clip_epsilon) {
      to->vertices[to->count++] = a;
    }
    if ((da < -clip_epsilon && db > clip_epsilon) || (da > clip_epsilon && db < -clip_epsilon)) {
      double k = da / (da - db);
      vector3d& cut = to->vertices[to->count++];
      for (std::size_t c = 0; c < 3; ++c) {
        cut[c] = a[c] + (b[c] - a[c]) * k;
      }
    }
  }
}

// A square on the plane around its point nearest the origin.
void base_winding(const brush_plane& plane, polygon* square) {
  const vector3d& n = plane.normal;
  std::size_t major = 0;
  for (std::size_t i = 1; i < 3; ++i) {
    if (std::fabs(n[i]) > std::fabs(n[major])) {
      major = i;
    }
  }
  vector3d up = {major == 2 ? 1.0 : 0.0, 0.0, major == 2 ? 0.0 : 1.0};
  double along = dot(up, n);
  for (std::size_t c = 0; c < 3; ++c) {
    up[c] -= n[c] * along;
  }
  double length = std::sqrt(dot(up, up));
  for (double& c : up) {
    c = c / length * base_winding_size;
  }
  vector3d right = cross(up, n);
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

std::size_t face_polygon(const brush_planes& brush, std::size_t index, vector3d* vertices) {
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
    }
    vertices[v] = face.vertices[v];
  }
  return face.count;
}
