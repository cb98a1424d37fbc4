// The whole-number geometry of a brush: its planes, the polygon of each of its faces, and whole
// points for a face, which the whole-number conversion writes in place of its own.
#pragma once

#include <cstddef>

#include "geometry.h"

// The most faces of a brush whose polygons are worked out; a face of a larger brush goes without
// its polygon, by its three points.
constexpr std::size_t max_brush_faces = 128;
// The most vertices of a face polygon: the square it starts from, and one more for each plane
// that clips it.
constexpr std::size_t max_polygon_vertices = max_brush_faces + 4;

struct brush_planes {
  brush_plane planes[max_brush_faces];
  std::size_t count;
};

// Writes the vertices of face index of the brush into vertices (max_polygon_vertices of them):
// its plane clipped by the half-spaces of the brush's other valid planes. Returns their number;
// 0 when the face's plane is invalid, when the face clips away to less than a polygon, or when
// the brush leaves it unbounded.
std::size_t face_polygon(const brush_planes& brush, std::size_t index, vector3d* vertices);

// The centre of count vertices (at least one): their sum over their number.
vector3d vertex_centre(const vector3d* vertices, std::size_t count);

// Writes into written the whole points a face line gets for its three points (in double as
// compilers read them), given its plane and the points where the plane matters, the vertices of
// its polygon or its three points (count of them, at least one):
// - all nine coordinates whole: kept;
// - else, when the plane has whole points, a small whole normal and a whole distance within
//   0.01 unit of the face at every vertex (the planes an editor makes: x = 1024, x + y = 2015,
//   x + 2z = 96), three whole points on that plane near the vertices' centre, in the order that
//   keeps the normal's direction;
// - else the points rounded, or when that makes no plane facing the same way, the points rounded
//   after spreading them out from the second: the plane moves.
// Returns 1 when the plane of the written points lies more than 0.01 unit from a vertex, else 0.
int choose_whole_points(const vector3d* points, const brush_plane& plane, const vector3d* vertices,
                        std::size_t count, vector3d* written);
