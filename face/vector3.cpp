// The vector operations behind the texture axes, in single precision.
#include <cfloat>
#include <cmath>

#include "face_line.h"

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
