// What the browser build's C++ library (Emscripten's libc++) lacks of C++20 and the tool uses,
// included ahead of every source of the browser build. The floating-point charconv that it also
// lacks has its own replacement in face/number/float_chars.h.
#pragma once

#include <version>

#if !defined(__cpp_lib_bit_cast)
namespace std {  // NOLINT(cert-dcl58-cpp): the standard's own name, which this library lacks
template <class to, class from>
constexpr to bit_cast(const from& value) noexcept {
  static_assert(sizeof(to) == sizeof(from));
  return __builtin_bit_cast(to, value);
}
}  // namespace std
#endif
