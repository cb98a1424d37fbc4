# map220.exe for 64-bit Windows, cross-compiled with MinGW-w64 from these sources with the cache
# settings of the mingw preset, into windows/ of this build, so that builds of several presets at
# once do not share one. The tests run it under Wine, and its own cpack configuration there makes
# the .zip. Both include this file; the first include defines the target map220_windows, where
# the cross compiler is there, and every include sets map220_exe to the program it builds.
find_program(MAP220_MINGW_CXX NAMES x86_64-w64-mingw32-g++-win32 x86_64-w64-mingw32-g++)
set(map220_windows_dir ${CMAKE_BINARY_DIR}/windows)
set(map220_exe ${map220_windows_dir}/map220.exe)
if(NOT MAP220_MINGW_CXX OR TARGET map220_windows)
  return()
endif()
include(ExternalProject)
ExternalProject_Add(map220_windows
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${map220_windows_dir}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
    -DMAP220_TESTS=OFF
    ${map220_page_arguments}
  BUILD_ALWAYS ON  # its own build decides what is out of date
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${map220_exe})
