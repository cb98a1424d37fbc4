# The package preset: besides this build's .deb and .tar.gz, map220.exe (windows_build.cmake),
# whose own cpack configuration in windows/ of this build makes the .zip (the package preset
# "package-windows"); and the tests that unpack each package and run what it holds.
include(${PROJECT_SOURCE_DIR}/cmake/windows_build.cmake)
if(NOT TARGET map220_windows)
  message(FATAL_ERROR "The Windows package needs the MinGW-w64 cross compiler "
                      "(Debian: apt-get install g++-mingw-w64-x86-64)")
endif()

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
