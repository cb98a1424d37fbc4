// The two face-line conversions: Valve 220 to standard, a re-layout, and standard to Valve 220,
// which derives the texture axes from the plane points.
//
// Each conversion first tries the face text as a plain text, read in one pass with its whole
// numbers kept as they were written, and otherwise reads it with the general reader. Both ways
// give the same line.
#include <cstring>

#include "face_fields.h"
#include "face_line.h"

std::size_t valve_face_to_standard(std::string_view face_text, char* out) {
  padded_text text;
  face_field fields[standard_field_count];
  if (read_plain_face<valve_template, valve_to_standard, 0>(face_text, &text, fields)) {
    return write_fields<standard_template>(fields, out);
  }
  valve_face face;
  if (!read_valve_face(face_text, &face)) {
    return copy_unparsed_face(face_text, out);
  }
  standard_face standard{face.p1,   face.p2,       face.p3,     face.texture, face.xoff,
                         face.yoff, face.rotation, face.xscale, face.yscale,  face.trailing};
  return write_standard_face(standard, out);
}

std::size_t standard_face_to_valve(std::string_view face_text, char* out) {
  padded_text text;
  face_field fields[valve_field_count];
  vector3 u;
  vector3 v;
  if (read_plain_face<standard_template, standard_to_valve, 1>(face_text, &text, fields)) {
    vector3 p1{fields[0].number, fields[1].number, fields[2].number};
    vector3 p2{fields[3].number, fields[4].number, fields[5].number};
    vector3 p3{fields[6].number, fields[7].number, fields[8].number};
    derive_texture_axes(p1, p2, p3, &u, &v);
    set_axis_fields(u, v, fields);
    return write_fields<valve_template>(fields, out);
  }
  standard_face face;
  if (!read_standard_face(face_text, &face)) {
    return copy_unparsed_face(face_text, out);
  }
  derive_texture_axes(face.p1, face.p2, face.p3, &u, &v);
  valve_face valve{face.p1, face.p2,   face.p3,       face.texture, u,           face.xoff,
                   v,       face.yoff, face.rotation, face.xscale,  face.yscale, face.trailing};
  return write_valve_face(valve, out);
}
