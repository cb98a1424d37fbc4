// The vector operations behind the texture axes, in single precision, and the axes themselves.
#include <cfloat>
#include <cmath>

#include "texture_projection.h"

static_assert(FLT_EVAL_METHOD == 0, "float arithmetic must round to float at every step");

float normalize3(float& x, float& y, float& z) {
  float length = std::sqrt((x * x + y * y) + z * z);
  if (length > length_floor) {  // false for NaN too
    x = x / length;             // not x * (1 / length): must equal float division bit for bit
    y = y / length;
    z = z / length;
  }
  return length;
}

void cross3(float ax, float ay, float az, float bx, float by, float bz, float& ox, float& oy,
            float& oz) {
  ox = ay * bz - az * by;
  oy = az * bx - ax * bz;
  oz = ax * by - ay * bx;
}

void derive_texture_axes(const vector3& p1, const vector3& p2, const vector3& p3, vector3* u,
                         vector3* v) {
  vector3 e1{p2.x - p1.x, p2.y - p1.y, p2.z - p1.z};
  vector3 e2{p3.x - p1.x, p3.y - p1.y, p3.z - p1.z};

  vector3 n;
  cross3(e1.x, e1.y, e1.z, e2.x, e2.y, e2.z, n.x, n.y, n.z);
  normalize3(n.x, n.y, n.z);

  *u = e1;
  normalize3(u->x, u->y, u->z);

  // Normalised again although n and u are unit vectors already: the product's length can miss 1
  // in the last bit ("( 0 0 0 ) ( 64 0 32 ) ( 0 64 0 )" gives 0.99999994).
  cross3(n.x, n.y, n.z, u->x, u->y, u->z, v->x, v->y, v->z);
  normalize3(v->x, v->y, v->z);
}
