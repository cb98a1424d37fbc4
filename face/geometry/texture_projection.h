// The texture projection of both layouts as map compilers compute it, the fields that keep a
// face's texture where it was when the face changes layout, and the test of whether a converted
// face's texture moved; with the vector operations of the single-precision texture axes.
#pragma once

#include "geometry.h"

// ---- The texture axes in single precision, as the plain conversion writes them

// Scales x, y, z to unit length when their length exceeds length_floor; returns the length
// before scaling, sqrt((x*x + y*y) + z*z). A length at or below the floor, or NaN, leaves the
// vector as it was.
float normalize3(float& x, float& y, float& z);

// Writes the cross product a x b to (ox, oy, oz).
void cross3(float ax, float ay, float az, float bx, float by, float bz, float& ox, float& oy,
            float& oz);

// The single-precision number nearest to 1e-5: shorter vectors are not normalised.
constexpr float length_floor = 1e-5f;

// The texture axes of the plane through p1, p2 and p3, as standard_face_to_valve states them:
// u_axis along the first edge, v_axis at a right angle to it in the plane.
void derive_texture_axes(const vector3& p1, const vector3& p2, const vector3& p3, vector3* u,
                         vector3* v);

// 1 when a face's texture axes u_axis and v_axis differ from those that compilers take from a
// standard line with its points p1, p2, p3 and its rotation: the base axes of the world axis
// nearest its plane (the earlier of floor, ceiling, west, east, south, north on a tie), turned by
// the rotation. The scales divide both alike and the offsets add to both alike, so they play no
// part. A component within 0.001 counts as the same, since the plain conversion writes axes with
// three decimals. 0 when the points lie on one line or a number is not finite: compilers show no
// texture on such a face.
int face_texture_moves(const vector3& p1, const vector3& p2, const vector3& p3, float rotation,
                       const vector3& u_axis, const vector3& v_axis);

// face_texture_moves of the same face, found with a few comparisons for the faces maps are
// mostly made of: a rotation of whole quarter turns, whose base axes are exact, or axes that miss
// those of every rotation. Any other face is left to face_texture_moves.
int face_texture_moves_quickly(const vector3& p1, const vector3& p2, const vector3& p3,
                               float rotation, const vector3& u_axis, const vector3& v_axis);

// ---- Keeping the alignment
//
// Map compilers project a standard face's texture along the base axes of the world axis nearest
// its plane, turned by its rotation and divided by its scales; a Valve 220 face's along its own
// axes. The functions below compute that as compilers compute it: in double precision, from the
// numbers as compilers read them (compiled_face). The base row of a 45 degree face is a near-tie
// that single precision would decide otherwise. What is written is rounded to float once, at the
// end.

// How a face kept its texture.
enum alignment_result {
  alignment_exact,    // the same texture at every point of the face
  alignment_fitted,   // a sheared Valve 220 texture, given the nearest standard fields
  alignment_invalid,  // no valid projection: converted as without keeping the alignment
  alignment_unread,   // not a face line in the layout: written back unchanged
};

// The texture fields of the standard layout.
struct standard_texture {
  float xoff;
  float yoff;
  float rotation;
  float xscale;
  float yscale;
};

// The Valve 220 axes that give a standard face's texture: the base axes of its plane turned by
// its rotation, of unit length (the scales divide them when the line is compiled). Returns 0,
// and leaves the axes unset, when the face has no valid projection: its points lie on one line
// or one of its numbers is not finite. The face's axes are not read.
int standard_texture_axes(const compiled_face& face, vector3* u_axis, vector3* v_axis);

// The standard texture fields that give a Valve 220 face's texture. Each axis moves along the
// plane's normal onto the base plane of the plane's base axes, its offset taking up the change.
// When the moved axes stand at right angles they give rotation and scales exactly: the line's
// own, when they give its axes, else the answer nearest to its own rotation and scale signs.
// Sheared axes get a least-squares fit, the offsets matched at the centroid of the three points
// (alignment_fitted). own holds the Valve 220 line's own offsets, rotation and scales as read,
// which are written when they give the texture. Returns alignment_invalid, *texture unset, when
// the points lie on one line, an axis is zero or along the normal, or a number is not finite.
alignment_result fit_standard_texture(const compiled_face& face, const standard_texture& own,
                                      standard_texture* texture);

// The projection compilers give a face: a point x of it gets the texture coordinates
// s = x . s_axis + s_offset and t = x . t_axis + t_offset, in texels.
struct compiled_projection {
  vector3d s_axis;
  vector3d t_axis;
  double s_offset;
  double t_offset;
};

// The projection of a standard face line, from its points, offsets, rotation and scales, as
// compilers compute it: the base axes of the row its plane picks (standard_texture_axes), divided
// by the scales, 0 counting as 1. Returns 0, *projection unset, when the face has no valid
// projection: its points lie on one line or one of those numbers is not finite.
int standard_projection(const compiled_face& face, compiled_projection* projection);
