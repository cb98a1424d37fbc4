# The real tool under valgrind's memcheck, on one real map in each direction: no invalid read or
# write, no use of an uninitialised value, no leak. Only in builds without the sanitizers, which
# valgrind cannot run alongside.
#
# This file is also the test's script: ctest runs it with cmake -P, so that a machine without
# valgrind skips the tests instead of failing them.
if(CMAKE_SCRIPT_MODE_FILE)
  find_program(valgrind_program valgrind)
  if(NOT valgrind_program)
    message("valgrind not found: memcheck skipped")
    return()
  endif()
  get_filename_component(output_directory "${output_map}" DIRECTORY)
  file(MAKE_DIRECTORY "${output_directory}")
  file(REMOVE "${output_map}")
  execute_process(
    COMMAND "${valgrind_program}" --error-exitcode=1 --leak-check=full
            --errors-for-leak-kinds=definite,indirect "${tool}" "${input_map}" "${output_map}"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "memcheck or the tool failed (status ${status})")
  endif()
  # The run converted: the output's first face line is in the other layout.
  file(STRINGS "${output_map}" first_face_line REGEX "^[ \t]*\\(" LIMIT_COUNT 1)
  string(FIND "${first_face_line}" "[" bracket)
  if(first_face_line STREQUAL "" OR (output_layout STREQUAL "valve" AND bracket EQUAL -1)
     OR (output_layout STREQUAL "standard" AND NOT bracket EQUAL -1))
    message(FATAL_ERROR "the first face line of ${output_map} is not in the ${output_layout} "
                        "layout: ${first_face_line}")
  endif()
  return()
endif()

if(MAP220_SANITIZE)
  return()
endif()

# Each case: the map and the layout it is converted to.
foreach(memcheck_case IN ITEMS "64u_rabbit.map|standard" "q2_tjunc_matrix.map|valve")
  string(REPLACE "|" ";" memcheck_fields "${memcheck_case}")
  list(GET memcheck_fields 0 memcheck_map)
  list(GET memcheck_fields 1 memcheck_layout)
  add_test(NAME memcheck_to_${memcheck_layout}
           COMMAND ${CMAKE_COMMAND} -Dtool=$<TARGET_FILE:map220>
                   -Dinput_map=${CMAKE_CURRENT_SOURCE_DIR}/fixtures/real/${memcheck_map}
                   -Doutput_map=${CMAKE_CURRENT_BINARY_DIR}/memcheck/${memcheck_map}
                   -Doutput_layout=${memcheck_layout} -P ${CMAKE_CURRENT_LIST_FILE})
  set_tests_properties(memcheck_to_${memcheck_layout} PROPERTIES
                       SKIP_REGULAR_EXPRESSION "valgrind not found: memcheck skipped")
endforeach()
