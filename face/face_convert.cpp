// The two face-line conversions: Valve 220 to standard, a re-layout, and standard to Valve 220,
// which derives the texture axes from the plane points.
#include "face_line.h"

std::size_t valve_face_to_standard(std::string_view face_text, char* out) {
  valve_face valve;
  if (!read_valve_face(face_text, &valve)) {
    return copy_unparsed_face(face_text, out);
  }
  standard_face standard{valve.p1,   valve.p2,       valve.p3,     valve.texture, valve.xoff,
                         valve.yoff, valve.rotation, valve.xscale, valve.yscale,  valve.trailing};
  return write_standard_face(standard, out);
}

std::size_t standard_face_to_valve(std::string_view face_text, char* out) {
  standard_face standard;
  if (!read_standard_face(face_text, &standard)) {
    return copy_unparsed_face(face_text, out);
  }
  const vector3& p1 = standard.p1;
  const vector3& p2 = standard.p2;
  const vector3& p3 = standard.p3;
  vector3 e1{p2.x - p1.x, p2.y - p1.y, p2.z - p1.z};
  vector3 e2{p3.x - p1.x, p3.y - p1.y, p3.z - p1.z};

  vector3 n;
  cross3(e1.x, e1.y, e1.z, e2.x, e2.y, e2.z, n.x, n.y, n.z);
  normalize3(n.x, n.y, n.z);

  vector3 u = e1;
  normalize3(u.x, u.y, u.z);

  // Normalised again although n and u are unit vectors already: the product's length can miss 1
  // in the last bit ("( 0 0 0 ) ( 64 0 32 ) ( 0 64 0 )" gives 0.99999994).
  vector3 v;
  cross3(n.x, n.y, n.z, u.x, u.y, u.z, v.x, v.y, v.z);
  normalize3(v.x, v.y, v.z);

  valve_face valve{standard.p1,
                   standard.p2,
                   standard.p3,
                   standard.texture,
                   u,
                   standard.xoff,
                   v,
                   standard.yoff,
                   standard.rotation,
                   standard.xscale,
                   standard.yscale,
                   standard.trailing};
  return write_valve_face(valve, out);
}
