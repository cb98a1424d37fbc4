// The two face-line layouts as read and as written, and the fallback for text that reads as
// neither.
#include <cstring>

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
  while (p < scan->end && is_white_byte(*p)) {
    ++p;
  }
  scan->p = p;
}

// A blank, then the byte c: " )", " [".
int read_mark(face_scan* scan, char c) {
  skip_white(scan);
  if (scan->p == scan->end || *scan->p != c) {
    return 0;
  }
  ++scan->p;
  return 1;
}

int read_float(face_scan* scan, float* value) {
  skip_white(scan);
  const char* after = read_number(scan->p, scan->end, value);
  if (after == nullptr) {
    return 0;
  }
  scan->p = after;
  return 1;
}

// "( x y z )"
int read_point(face_scan* scan, vector3* point) {
  return read_mark(scan, '(') && read_float(scan, &point->x) && read_float(scan, &point->y) &&
         read_float(scan, &point->z) && read_mark(scan, ')');
}

// "[ x y z offset ]"
int read_axis(face_scan* scan, vector3* axis, float* offset) {
  return read_mark(scan, '[') && read_float(scan, &axis->x) && read_float(scan, &axis->y) &&
         read_float(scan, &axis->z) && read_float(scan, offset) && read_mark(scan, ']');
}

// The texture name: the longest run of bytes that are not white space, at least one.
int read_word(face_scan* scan, std::string_view* word) {
  skip_white(scan);
  const char* begin = scan->p;
  const char* p = begin;
  while (p < scan->end && !is_white_byte(*p)) {
    ++p;
  }
  scan->p = p;
  *word = std::string_view(begin, static_cast<std::size_t>(p - begin));
  return p != begin;
}

// The trailing part: after white space, every byte up to the next line feed. It may be empty.
std::string_view read_rest(face_scan* scan) {
  skip_white(scan);
  const char* begin = scan->p;
  const void* line_feed = std::memchr(begin, '\n', static_cast<std::size_t>(scan->end - begin));
  const char* stop = line_feed != nullptr ? static_cast<const char*>(line_feed) : scan->end;
  return std::string_view(begin, static_cast<std::size_t>(stop - begin));
}

}  // namespace

int read_standard_face(std::string_view face_text, standard_face* face) {
  if (face_text.empty() || face_text[0] != '(') {
    return 0;  // the layout begins with its "(": no white space before it
  }
  face_scan scan{face_text.data(), face_text.data() + face_text.size()};
  if (!(read_point(&scan, &face->p1) && read_point(&scan, &face->p2) &&
        read_point(&scan, &face->p3) && read_word(&scan, &face->texture) &&
        read_float(&scan, &face->xoff) && read_float(&scan, &face->yoff) &&
        read_float(&scan, &face->rotation) && read_float(&scan, &face->xscale) &&
        read_float(&scan, &face->yscale))) {
    return 0;
  }
  face->trailing = read_rest(&scan);
  return 1;
}

int read_valve_face(std::string_view face_text, valve_face* face) {
  if (face_text.empty() || face_text[0] != '(') {
    return 0;  // the layout begins with its "(": no white space before it
  }
  face_scan scan{face_text.data(), face_text.data() + face_text.size()};
  if (!(read_point(&scan, &face->p1) && read_point(&scan, &face->p2) &&
        read_point(&scan, &face->p3) && read_word(&scan, &face->texture) &&
        read_axis(&scan, &face->u_axis, &face->xoff) &&
        read_axis(&scan, &face->v_axis, &face->yoff) && read_float(&scan, &face->rotation) &&
        read_float(&scan, &face->xscale) && read_float(&scan, &face->yscale))) {
    return 0;
  }
  face->trailing = read_rest(&scan);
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
