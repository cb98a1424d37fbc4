# The Windows build, tested on Windows' own runtime under Wine. map220.exe is cross-compiled from
# these sources with the settings of the mingw preset, and the command-line tests run a second
# time against it, named windows.<test>, beside the cases only Windows shows and a byte-for-byte
# comparison of both builds' outputs. Without the cross compiler or Wine, one skipped test says so.
if(MAP220_SANITIZE)
  set(map220_windows_default OFF)  # the sanitizers do not reach into map220.exe
else()
  set(map220_windows_default ON)
endif()
option(MAP220_WINDOWS_TESTS "Cross-compile map220.exe and run the tests on it under Wine"
       ${map220_windows_default})
if(NOT MAP220_WINDOWS_TESTS)
  return()
endif()

find_program(MAP220_WINE NAMES wine)
if(MAP220_WINE)
  include(${PROJECT_SOURCE_DIR}/cmake/windows_build.cmake)
endif()
if(NOT MAP220_WINE OR NOT TARGET map220_windows)
  message(STATUS "No Windows build: x86_64-w64-mingw32-g++ or wine is missing")
  add_test(NAME windows.not_built
           COMMAND ${CMAKE_COMMAND} -E echo
                   "skipped: x86_64-w64-mingw32-g++ or wine is missing, no Windows build to test")
  set_tests_properties(windows.not_built PROPERTIES SKIP_REGULAR_EXPRESSION "skipped")
  return()
endif()

# A Wine prefix of this build's own, so that the runs do not depend on the user's ~/.wine.
# WINEDLLOVERRIDES keeps Wine from offering to install Mono and Gecko, which the tool never uses.
set(map220_wine_environment
    WINEPREFIX=${map220_windows_dir}/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=)

add_test(NAME windows.wine_prefix
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/end_to_end/windows_cases.sh prefix ${map220_exe})
set_tests_properties(windows.wine_prefix PROPERTIES
  FIXTURES_SETUP map220_wine ENVIRONMENT "${map220_wine_environment}" TIMEOUT 600)

# A program that holds a file open as another program reading it does, for the case held_open;
# with the warning set, as every target.
set(map220_hold_open ${CMAKE_CURRENT_BINARY_DIR}/hold_open.exe)
set(map220_hold_open_warnings ${map220_warnings})
if(CMAKE_COMPILE_WARNING_AS_ERROR)
  list(APPEND map220_hold_open_warnings -Werror)
endif()
add_custom_command(OUTPUT ${map220_hold_open}
  COMMAND ${MAP220_MINGW_CXX} -O2 ${map220_hold_open_warnings} -static -municode
          -o ${map220_hold_open} ${CMAKE_CURRENT_SOURCE_DIR}/end_to_end/hold_open_windows.cpp
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/end_to_end/hold_open_windows.cpp)
add_custom_target(map220_hold_open ALL DEPENDS ${map220_hold_open})

foreach(case console_bytes console_letters same_file_names wildcards pipe dash three_paths replace
             held_open)
  add_test(NAME windows.${case}
           COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/end_to_end/windows_cases.sh ${case} ${map220_exe}
                   ${map220_hold_open})
  set_tests_properties(windows.${case} PROPERTIES
    FIXTURES_REQUIRED map220_wine ENVIRONMENT "${map220_wine_environment}" SKIP_RETURN_CODE 77)
endforeach()

add_test(NAME windows.compare_builds
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/compare_builds.sh
                 $<TARGET_FILE:map220> ${map220_exe} ${PROJECT_SOURCE_DIR}/examples
                 ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/real ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/pairs)
set_tests_properties(windows.compare_builds PROPERTIES
  FIXTURES_REQUIRED map220_wine ENVIRONMENT "${map220_wine_environment}")

# The command-line tests once more, on map220.exe. gtest_discover_tests hands a list-valued
# property on to the tests as separate values, so the environment is set by a file that ctest
# reads after the discovered tests.
gtest_discover_tests(command_line_tests DISCOVERY_TIMEOUT 30
  TEST_PREFIX windows. TEST_LIST map220_windows_tests)
set(map220_windows_properties ${CMAKE_CURRENT_BINARY_DIR}/windows_test_properties.cmake)
file(WRITE ${map220_windows_properties}
  "if(DEFINED map220_windows_tests)\n"
  "  set_tests_properties(\${map220_windows_tests} PROPERTIES FIXTURES_REQUIRED map220_wine\n"
  "    ENVIRONMENT \"MAP220_BINARY=${map220_exe};MAP220_RUNNER=${MAP220_WINE};"
  "${map220_wine_environment}\")\n"
  "endif()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${map220_windows_properties})
