# The fuzz targets built with the project's compiler and without libFuzzer: each replays its
# committed corpus and the inputs that once broke it, so that ctest checks them on every build.
set(map220_fuzz_dir ${CMAKE_CURRENT_LIST_DIR})
foreach(fuzz_target IN ITEMS face_text number_text map_pass)
  add_executable(${fuzz_target}_replay ${map220_fuzz_dir}/${fuzz_target}_fuzz.cpp
                                       ${map220_fuzz_dir}/replay_main.cpp)
  target_link_libraries(${fuzz_target}_replay PRIVATE tool_core)
  if(fuzz_target STREQUAL "face_text")
    target_sources(face_text_replay PRIVATE ${PROJECT_SOURCE_DIR}/tests/checks/projection_check.cpp)
    target_include_directories(face_text_replay PRIVATE ${PROJECT_SOURCE_DIR}/tests/checks ${PROJECT_SOURCE_DIR}/tests/unit)
  endif()
  add_test(NAME fuzz_replay_${fuzz_target}
           COMMAND ${fuzz_target}_replay ${map220_fuzz_dir}/corpus/${fuzz_target}
                   ${map220_fuzz_dir}/regressions/${fuzz_target})
endforeach()
