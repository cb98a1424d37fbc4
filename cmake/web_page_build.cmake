# The page, map220.html, built with Emscripten (the settings of the web preset) into web/ of this
# build, where Emscripten is installed; the packages then hold it: share/map220/ in the .deb and
# the .tar.gz, beside map220.exe in the .zip (windows_build.cmake hands its path to that build).
# Included once, by the top level, before the tests and the packages.
find_program(MAP220_EMCC emcc)
set(map220_page_arguments)
if(MAP220_EMCC)
  include(ExternalProject)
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
