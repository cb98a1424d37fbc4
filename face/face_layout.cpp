// The two face-line layouts as read and as written, and the fallback for text that reads as
// neither.
#include <cstdint>
#include <cstring>
#include <utility>

#include "face_fields.h"
#include "face_line.h"

namespace {

// A face text being matched against a layout, item by item. Each read returns 1 when its item
// matched and 0 when the scan stops there.
struct face_scan {
  const char* p;
  const char* end;
};

// The loops run on a local position: the bytes read are chars, which may alias scan->p, so the
// compiler would otherwise store the position at every byte.
void skip_white(face_scan* scan) {
  const char* p = scan->p;
  while (p < scan->end && is_white(*p)) {
    ++p;
  }
  scan->p = p;
}

// One byte of a literal run: a blank takes any run of white space, none included, every other
// byte must stand at the scan.
template <char c>
[[gnu::always_inline]] inline int read_literal_byte(face_scan* scan) {
  if constexpr (c == ' ') {
    skip_white(scan);
    return 1;
  } else {
    if (scan->p == scan->end || *scan->p != c) {
      return 0;
    }
    ++scan->p;
    return 1;
  }
}

// Literal run i of layout, before field i (" ) ( ", " [ "), byte by byte.
template <const line_template& layout, std::size_t i, std::size_t... k>
[[gnu::always_inline]] inline int read_literal(face_scan* scan, std::index_sequence<k...>) {
  return (read_literal_byte<static_cast<char>(layout.literal[i] >> (8 * k))>(scan) && ...);
}

[[gnu::always_inline]] inline int read_number_field(face_scan* scan, face_field* field) {
  float value = 0.0f;
  const char* after = read_number(scan->p, scan->end, &value);
  if (after == nullptr) {
    return 0;
  }
  *field = {std::string_view(scan->p, static_cast<std::size_t>(after - scan->p)), value,
            number_field_kind};
  scan->p = after;
  return 1;
}

// The texture name: the longest run of bytes that are not white space, at least one.
int read_word(face_scan* scan, face_field* field) {
  const char* begin = scan->p;
  const char* p = begin;
  while (p < scan->end && !is_white(*p)) {
    ++p;
  }
  scan->p = p;
  *field = text_field(std::string_view(begin, static_cast<std::size_t>(p - begin)));
  return p != begin;
}

// The trailing part: every byte up to the next line feed. It may be empty.
face_field read_rest(const face_scan& scan) {
  const void* line_feed = std::memchr(scan.p, '\n', static_cast<std::size_t>(scan.end - scan.p));
  const char* stop = line_feed != nullptr ? static_cast<const char*>(line_feed) : scan.end;
  return text_field(std::string_view(scan.p, static_cast<std::size_t>(stop - scan.p)));
}

// Literal run i of layout, then field i, into fields[placement.place[i]] unless it is dropped.
template <const line_template& layout, const field_placement& placement, std::size_t i>
[[gnu::always_inline]] inline int read_field(face_scan* scan, face_field* fields) {
  if (!read_literal<layout, i>(scan, std::make_index_sequence<layout.literal_length[i]>())) {
    return 0;
  }
  constexpr std::size_t place = placement.place[i];
  if constexpr (i == layout.field_count - 1) {
    fields[place] = read_rest(*scan);
    return 1;
  } else if constexpr (layout.field_is_text[i]) {
    return read_word(scan, &fields[place]);
  } else if constexpr (place == dropped_field) {
    face_field dropped;
    return read_number_field(scan, &dropped);
  } else {
    return read_number_field(scan, &fields[place]);
  }
}

template <const line_template& layout, const field_placement& placement, std::size_t... i>
int read_all_fields(std::string_view face_text, face_field* fields, std::index_sequence<i...>) {
  face_scan scan{face_text.data(), face_text.data() + face_text.size()};
  return (read_field<layout, placement, i>(&scan, fields) && ...);
}

// Literal run i of layout, then field i, only as far as telling that it stands there.
template <const line_template& layout, std::size_t i>
[[gnu::always_inline]] inline int check_field(face_scan* scan) {
  if (!read_literal<layout, i>(scan, std::make_index_sequence<layout.literal_length[i]>())) {
    return 0;
  }
  if constexpr (i == layout.field_count - 1) {
    return 1;  // the trailing part, which may be empty
  } else if constexpr (layout.field_is_text[i]) {
    face_field name;
    return read_word(scan, &name);
  } else {
    scan->p = skip_number(scan->p, scan->end);
    return scan->p != nullptr;
  }
}

template <const line_template& layout, std::size_t... i>
int check_all_fields(std::string_view face_text, std::index_sequence<i...>) {
  face_scan scan{face_text.data(), face_text.data() + face_text.size()};
  return (check_field<layout, i>(&scan) && ...);
}

}  // namespace

int reads_as_face(std::string_view face_text, int is_valve) {
  if (is_valve) {
    return check_all_fields<valve_template>(face_text,
                                            std::make_index_sequence<valve_template.field_count>());
  }
  return check_all_fields<standard_template>(
      face_text, std::make_index_sequence<standard_template.field_count>());
}

template <const line_template& layout, const field_placement& placement>
int read_face_fields(std::string_view face_text, face_field* fields) {
  return read_all_fields<layout, placement>(face_text, fields,
                                            std::make_index_sequence<layout.field_count>());
}
template int read_face_fields<standard_template, in_place>(std::string_view, face_field*);
template int read_face_fields<valve_template, in_place>(std::string_view, face_field*);
template int read_face_fields<standard_template, standard_to_valve>(std::string_view, face_field*);
template int read_face_fields<valve_template, valve_to_standard>(std::string_view, face_field*);
template int read_face_fields<valve_template, valve_to_standard_keeping_axes>(std::string_view,
                                                                              face_field*);

int read_standard_face(std::string_view face_text, standard_face* face) {
  face_field fields[standard_field_count];
  if (!read_face_fields<standard_template, in_place>(face_text, fields)) {
    return 0;
  }
  *face = {point_of(fields, standard_p1_x),  point_of(fields, standard_p2_x),
           point_of(fields, standard_p3_x),  fields[standard_texture_name].text,
           fields[standard_xoff].number,     fields[standard_yoff].number,
           fields[standard_rotation].number, fields[standard_xscale].number,
           fields[standard_yscale].number,   fields[standard_trailing].text};
  return 1;
}

int read_valve_face(std::string_view face_text, valve_face* face) {
  face_field fields[valve_field_count];
  if (!read_face_fields<valve_template, in_place>(face_text, fields)) {
    return 0;
  }
  *face = {point_of(fields, valve_p1_x),     point_of(fields, valve_p2_x),
           point_of(fields, valve_p3_x),     fields[valve_texture_name].text,
           point_of(fields, valve_u_axis_x), fields[valve_xoff].number,
           point_of(fields, valve_v_axis_x), fields[valve_yoff].number,
           fields[valve_rotation].number,    fields[valve_xscale].number,
           fields[valve_yscale].number,      fields[valve_trailing].text};
  return 1;
}

void fill_standard_fields(const standard_face& face, face_field* fields) {
  const face_field all[] = {
      number_field(face.p1.x),     number_field(face.p1.y),   number_field(face.p1.z),
      number_field(face.p2.x),     number_field(face.p2.y),   number_field(face.p2.z),
      number_field(face.p3.x),     number_field(face.p3.y),   number_field(face.p3.z),
      text_field(face.texture),    number_field(face.xoff),   number_field(face.yoff),
      number_field(face.rotation), number_field(face.xscale), number_field(face.yscale),
      text_field(face.trailing),
  };
  static_assert(standard_field_count == sizeof all / sizeof all[0]);
  std::memcpy(fields, all, sizeof all);
}

void fill_valve_fields(const valve_face& face, face_field* fields) {
  const face_field all[] = {
      number_field(face.p1.x),     number_field(face.p1.y),     number_field(face.p1.z),
      number_field(face.p2.x),     number_field(face.p2.y),     number_field(face.p2.z),
      number_field(face.p3.x),     number_field(face.p3.y),     number_field(face.p3.z),
      text_field(face.texture),    number_field(face.u_axis.x), number_field(face.u_axis.y),
      number_field(face.u_axis.z), number_field(face.xoff),     number_field(face.v_axis.x),
      number_field(face.v_axis.y), number_field(face.v_axis.z), number_field(face.yoff),
      number_field(face.rotation), number_field(face.xscale),   number_field(face.yscale),
      text_field(face.trailing),
  };
  static_assert(valve_field_count == sizeof all / sizeof all[0]);
  std::memcpy(fields, all, sizeof all);
}

std::size_t write_standard_face(const standard_face& face, char* out) {
  face_field fields[standard_field_count];
  fill_standard_fields(face, fields);
  return write_fields<standard_template>(fields, out);
}

std::size_t write_valve_face(const valve_face& face, char* out) {
  face_field fields[valve_field_count];
  fill_valve_fields(face, fields);
  return write_fields<valve_template>(fields, out);
}

std::size_t copy_unparsed_face(std::string_view face_text, char* out) {
  std::size_t length = face_text.size();
  const void* line_feed = std::memchr(face_text.data(), '\n', length);
  if (line_feed != nullptr) {
    length = static_cast<std::size_t>(static_cast<const char*>(line_feed) - face_text.data());
  }
  if (length != 0) {
    std::memcpy(out, face_text.data(), length);
  }
  out[length] = '\0';
  return length;
}
