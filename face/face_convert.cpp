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

// The face text copied, with the padding a plain reading needs after it.
struct padded_text {
  char bytes[max_face_text + plain_padding];
  std::size_t size;
};

// Where the fields of a plain text go in the fields of the other layout: the points and the name
// stay; a Valve 220 line's axes are dropped, its offsets follow the name, and so on.
// clang-format off
constexpr std::size_t valve_to_standard[valve_field_count] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9,                     // the points and the name
    dropped_field, dropped_field, dropped_field, 10,  // u_axis, xoff
    dropped_field, dropped_field, dropped_field, 11,  // v_axis, yoff
    12, 13, 14, 15,                                   // rotation, scales, trailing part
};
// clang-format on
constexpr std::size_t standard_to_valve[standard_field_count] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 17, 18, 19, 20, 21,
};

// Copies face_text into *text and reads it as a plain text of layout into fields placed so.
// Returns 0 when the text is no plain text, or too long to be one.
template <const line_template& layout, const std::size_t* placement, int valued>
int read_plain_face(std::string_view face_text, padded_text* text, face_field* fields) {
  if (face_text.size() > max_face_text) {
    return 0;
  }
  std::memcpy(text->bytes, face_text.data(), face_text.size());
  std::memset(text->bytes + face_text.size(), '\n', plain_padding);
  text->size = face_text.size();
  return read_plain_fields<layout, placement, valued>(text->bytes, text->size, fields);
}

}  // namespace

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
    // "[ ux uy uz xoff ] [ vx vy vz yoff ]": the fields around the offsets.
    fields[10] = number_field(u.x);
    fields[11] = number_field(u.y);
    fields[12] = number_field(u.z);
    fields[14] = number_field(v.x);
    fields[15] = number_field(v.y);
    fields[16] = number_field(v.z);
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

namespace {

// A plain Valve 220 text read with every field in its place and valued.
constexpr std::size_t valve_in_place[valve_field_count] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
};

vector3 point_at(const face_field* fields) {
  return {fields[0].number, fields[1].number, fields[2].number};
}

}  // namespace

std::size_t standard_face_to_valve_aligned(std::string_view face_text, char* out,
                                           alignment_result* result) {
  padded_text text;
  face_field fields[valve_field_count];
  standard_face face;
  if (read_plain_face<standard_template, standard_to_valve, 1>(face_text, &text, fields)) {
    face = {point_at(&fields[0]), point_at(&fields[3]), point_at(&fields[6]), fields[9].text,
            fields[13].number,    fields[17].number,    fields[18].number,    fields[19].number,
            fields[20].number,    fields[21].text};
  } else if (read_standard_face(face_text, &face)) {
    valve_face valve{face.p1, face.p2,   face.p3,       face.texture, {},          face.xoff,
                     {},      face.yoff, face.rotation, face.xscale,  face.yscale, face.trailing};
    fill_valve_fields(valve, fields);
  } else {
    *result = alignment_unread;
    return copy_unparsed_face(face_text, out);
  }
  vector3 u;
  vector3 v;
  if (!standard_texture_axes(face, &u, &v)) {
    *result = alignment_invalid;
    return standard_face_to_valve(face_text, out);
  }
  fields[10] = number_field(u.x);
  fields[11] = number_field(u.y);
  fields[12] = number_field(u.z);
  fields[14] = number_field(v.x);
  fields[15] = number_field(v.y);
  fields[16] = number_field(v.z);
  // A standard scale of 0 means 1; some compilers divide by a Valve 220 scale as written.
  for (std::size_t scale : {19u, 20u}) {
    if (fields[scale].number == 0.0f) {
      fields[scale] = number_field(1.0f);
    }
  }
  *result = alignment_exact;
  return write_fields<valve_template, format_shortest_number>(fields, out);
}

std::size_t valve_face_to_standard_aligned(std::string_view face_text, char* out,
                                           alignment_result* result) {
  padded_text text;
  face_field fields[valve_field_count];
  valve_face face;
  if (read_plain_face<valve_template, valve_in_place, 1>(face_text, &text, fields)) {
    face = {point_at(&fields[0]),  point_at(&fields[3]), point_at(&fields[6]),  fields[9].text,
            point_at(&fields[10]), fields[13].number,    point_at(&fields[14]), fields[17].number,
            fields[18].number,     fields[19].number,    fields[20].number,     fields[21].text};
  } else if (read_valve_face(face_text, &face)) {
    fill_valve_fields(face, fields);
  } else {
    *result = alignment_unread;
    return copy_unparsed_face(face_text, out);
  }
  standard_texture texture;
  *result = fit_standard_texture(face, &texture);
  if (*result == alignment_invalid) {
    return valve_face_to_standard(face_text, out);
  }
  const face_field standard[standard_field_count] = {
      fields[0],
      fields[1],
      fields[2],
      fields[3],
      fields[4],
      fields[5],
      fields[6],
      fields[7],
      fields[8],
      fields[9],
      number_field(texture.xoff),
      number_field(texture.yoff),
      number_field(texture.rotation),
      number_field(texture.xscale),
      number_field(texture.yscale),
      fields[21],
  };
  return write_fields<standard_template, format_shortest_number>(standard, out);
}
