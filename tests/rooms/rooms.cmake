# The rule of the rooms: a source sees the headers of its own room and of the rooms below it, never
# those of a room above. Each case is one source that includes one header, compiled twice: with
# the room that must not reach the header, where it must fail for want of the header, and with a room above, where the
# same source must compile, so that the failure is the rule's and not a typo's. The sources are
# built by ctest, one at a time, as targets left out of the build.
function(map220_room_rule name header room room_above)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/rooms/${name}.cpp)
  file(WRITE ${source} "#include \"${header}\"\n")
  foreach(side IN ITEMS wrong_way right_way)
    if(side STREQUAL "wrong_way")
      set(library ${room})
    else()
      set(library ${room_above})
    endif()
    add_library(room_${name}_${side} OBJECT EXCLUDE_FROM_ALL ${source})
    target_link_libraries(room_${name}_${side} PRIVATE ${library})
    add_test(NAME rooms.${name}.${side}
             COMMAND ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR} --target room_${name}_${side})
    set_tests_properties(rooms.${name}.${side} PROPERTIES RESOURCE_LOCK map220_rooms_build)
  endforeach()
  # Not any failure: the compiler's own words that the header is not to be found (GCC's, clang's).
  set_tests_properties(rooms.${name}.wrong_way PROPERTIES PASS_REGULAR_EXPRESSION
                       "${header}: No such file or directory;'${header}' file not found")
endfunction()

map220_room_rule(face_text_reaches_the_pass map_pass.h face_core tool_core)
map220_room_rule(face_text_reaches_the_platform file_system.h face_core tool_platform)
map220_room_rule(platform_reaches_the_pass convert_map.h tool_platform tool_core)
map220_room_rule(platform_reaches_the_face_text face_line.h tool_platform face_core)
if(TARGET face_number)
  map220_room_rule(number_text_reaches_the_face_text face_line.h face_number face_core)
endif()
if(TARGET face_geometry)
  map220_room_rule(geometry_reaches_the_templates face_fields.h face_geometry face_core)
  if(TARGET face_number)
    map220_room_rule(number_text_reaches_the_geometry geometry.h face_number face_geometry)
  endif()
endif()

# A relative include could step over the rule: none in the tool's sources.
add_test(NAME rooms.no_relative_includes
         COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/rooms/no_relative_includes.cmake)
