// The two face-line conversions: Valve 220 to standard, a re-layout, and standard to Valve 220,
// which derives the texture axes from the plane points.
//
// Each conversion first tries the face text as a plain text, read in one pass with its whole
// numbers kept as they were written, and otherwise reads it with the general reader. Both ways
// give the same line.
#include <cstring>

#include "face_fields.h"
#include "face_line.h"

namespace {

// The axes follow the face's first edge: see standard_face_to_valve.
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

// The face text copied, with the padding a plain reading needs after it.
struct padded_text {
  char bytes[max_face_text + plain_padding];
  std::size_t size;
};

// Copies face_text into *text and reads it as a plain text of layout. Returns 0 when the text is
// no plain text, or too long to be one.
template <const line_template& layout>
int read_plain_face(std::string_view face_text, padded_text* text, face_field* fields) {
  if (face_text.size() > max_face_text) {
    return 0;
  }
  std::memcpy(text->bytes, face_text.data(), face_text.size());
  std::memset(text->bytes + face_text.size(), '\n', plain_padding);
  text->size = face_text.size();
  return read_plain_fields<layout>(text->bytes, text->size, fields);
}

}  // namespace

std::size_t valve_face_to_standard(std::string_view face_text, char* out) {
  padded_text text;
  face_field valve[valve_field_count];
  if (read_plain_face<valve_template>(face_text, &text, valve)) {
    // The points and the name; xoff and yoff from the ends of the axes; rotation, the scales
    // and the trailing part.
    const face_field standard[] = {
        valve[0], valve[1], valve[2],  valve[3],  valve[4],  valve[5],  valve[6],  valve[7],
        valve[8], valve[9], valve[13], valve[17], valve[18], valve[19], valve[20], valve[21],
    };
    static_assert(sizeof standard / sizeof standard[0] == standard_field_count);
    return write_fields<standard_template>(standard, out);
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
  face_field standard[standard_field_count];
  vector3 u;
  vector3 v;
  if (read_plain_face<standard_template>(face_text, &text, standard)) {
    vector3 p1{standard[0].number, standard[1].number, standard[2].number};
    vector3 p2{standard[3].number, standard[4].number, standard[5].number};
    vector3 p3{standard[6].number, standard[7].number, standard[8].number};
    derive_texture_axes(p1, p2, p3, &u, &v);
    const face_field valve[] = {
        standard[0],       standard[1],       standard[2],       standard[3],  standard[4],
        standard[5],       standard[6],       standard[7],       standard[8],  standard[9],
        number_field(u.x), number_field(u.y), number_field(u.z), standard[10], number_field(v.x),
        number_field(v.y), number_field(v.z), standard[11],      standard[12], standard[13],
        standard[14],      standard[15],
    };
    static_assert(sizeof valve / sizeof valve[0] == valve_field_count);
    return write_fields<valve_template>(valve, out);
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
