// The two face-line conversions: Valve 220 to standard, a re-layout, and standard to Valve 220,
// which derives the texture axes from the plane points.
//
// Each conversion first tries the face text as a plain text, read in one pass with its whole
// numbers kept as they were written, and otherwise reads it with the general reader. Both
// readings put each field where the other layout writes it, and give the same line.
#include "face_fields.h"
#include "face_line.h"
#include "plain_reader.h"

std::size_t valve_face_to_standard(std::string_view face_text, char* out, int* texture_moves) {
  padded_text text;
  unset_fields<max_fields> room;
  face_field* fields = room.get();
  if (!read_plain_face<valve_template, valve_to_standard_keeping_axes, values_to_compare>(
          face_text, &text, fields) &&
      !read_face_fields<valve_template, valve_to_standard_keeping_axes>(face_text, fields)) {
    *texture_moves = 0;
    return copy_unparsed_face(face_text, out);
  }
  *texture_moves =
      face_texture_moves_quickly(point_of(fields, standard_p1_x), point_of(fields, standard_p2_x),
                                 point_of(fields, standard_p3_x), fields[standard_rotation].number,
                                 point_of(fields, kept_u_axis_x), point_of(fields, kept_v_axis_x));
  return write_fields<standard_template>(fields, out);
}

std::size_t standard_face_to_valve(std::string_view face_text, char* out, int* texture_moves) {
  padded_text text;
  unset_fields<valve_field_count> room;
  face_field* fields = room.get();
  if (!read_plain_face<standard_template, standard_to_valve, every_value>(face_text, &text,
                                                                          fields) &&
      !read_face_fields<standard_template, standard_to_valve>(face_text, fields)) {
    *texture_moves = 0;
    return copy_unparsed_face(face_text, out);
  }
  vector3 p1 = point_of(fields, valve_p1_x);
  vector3 p2 = point_of(fields, valve_p2_x);
  vector3 p3 = point_of(fields, valve_p3_x);
  vector3 u;
  vector3 v;
  derive_texture_axes(p1, p2, p3, &u, &v);
  *texture_moves = face_texture_moves_quickly(p1, p2, p3, fields[valve_rotation].number, u, v);
  set_axis_fields(u, v, fields);
  return write_fields<valve_template, format_number_inline, valve_axis_positions>(fields, out);
}

// The plain conversion counts the moved textures on every face, so its reading and writing are
// compiled once, inline, for both forms.
std::size_t valve_face_to_standard(std::string_view face_text, char* out) {
  int texture_moves = 0;
  return valve_face_to_standard(face_text, out, &texture_moves);
}

std::size_t standard_face_to_valve(std::string_view face_text, char* out) {
  int texture_moves = 0;
  return standard_face_to_valve(face_text, out, &texture_moves);
}
