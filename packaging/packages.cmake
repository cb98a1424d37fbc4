# The package preset: besides this build's .deb and .tar.gz, map220.exe cross-compiled with
# MinGW-w64 (the settings of the mingw preset) into windows/ of this build, whose own cpack
# configuration makes the .zip (the package preset "package-windows"); and the tests that unpack
# each package and run what it holds.
find_program(MAP220_MINGW_CXX NAMES x86_64-w64-mingw32-g++-win32 x86_64-w64-mingw32-g++)
if(NOT MAP220_MINGW_CXX)
  message(FATAL_ERROR "The Windows package needs the MinGW-w64 cross compiler "
                      "(Debian: apt-get install g++-mingw-w64-x86-64)")
endif()
include(ExternalProject)

# The page, map220.html, built with Emscripten (the settings of the web preset) into web/ of this
# build, where Emscripten is installed; both packages then hold it: share/map220/ in the .deb and
# the .tar.gz, beside map220.exe in the .zip.
find_program(MAP220_EMCC emcc)
set(map220_page_arguments)
if(MAP220_EMCC)
  set(map220_page ${CMAKE_BINARY_DIR}/web/map220.html)
  ExternalProject_Add(map220_web
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/web
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/emscripten.cmake
      -DCMAKE_BUILD_TYPE=Release
      -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
      -DMAP220_TESTS=OFF
    BUILD_COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs
                  ${CMAKE_COMMAND} --build <BINARY_DIR> --target map220_page
    BUILD_ALWAYS ON
    INSTALL_COMMAND "")
  install(FILES ${map220_page} DESTINATION ${CMAKE_INSTALL_DATADIR}/map220)
  set(map220_page_arguments -DMAP220_PAGE=${map220_page})
else()
  message(WARNING "No Emscripten (Debian: apt-get install emscripten): the packages are made "
                  "without the page, map220.html")
endif()

ExternalProject_Add(map220_windows
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${CMAKE_BINARY_DIR}/windows
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
    -DMAP220_TESTS=OFF
    ${map220_page_arguments}
  BUILD_ALWAYS ON  # its own build decides what is out of date
  INSTALL_COMMAND "")

# Each test unpacks its package into a scratch folder, checks the files it holds, runs
# --version and converts an example; the converted map must be the bytes this build's map220
# writes. The .zip runs under Wine, in a prefix of this build's own.
set(map220_package_test sh ${CMAKE_CURRENT_LIST_DIR}/test_package.sh)
set(map220_package_arguments
    ${CMAKE_BINARY_DIR} ${PROJECT_VERSION} $<TARGET_FILE:map220> ${PROJECT_SOURCE_DIR})
foreach(kind deb tar.gz zip)
  add_test(NAME package.${kind} COMMAND ${map220_package_test} ${kind} ${map220_package_arguments})
endforeach()
set_tests_properties(package.zip PROPERTIES
  SKIP_RETURN_CODE 77 TIMEOUT 600
  ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix;WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")
add_test(NAME package.lintian COMMAND ${map220_package_test} lintian ${map220_package_arguments})
set_tests_properties(package.lintian PROPERTIES SKIP_RETURN_CODE 77)
