# Fails when a source or header of face/ or tool/ includes a path that climbs out of its folder
# ("../face_line.h"): each room reaches another only through the include folder its library gives.
file(GLOB_RECURSE sources ${SOURCE_DIR}/face/*.h ${SOURCE_DIR}/face/*.cpp ${SOURCE_DIR}/tool/*.h
     ${SOURCE_DIR}/tool/*.cpp)
set(found "")
foreach(source IN LISTS sources)
  file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*(\\.\\.|/)[^\"]*\"")
  foreach(line IN LISTS includes)
    string(APPEND found "${source}: ${line}\n")
  endforeach()
endforeach()
list(LENGTH sources count)
if(count LESS 10)
  message(FATAL_ERROR "only ${count} sources found under ${SOURCE_DIR}")
endif()
if(found)
  message(FATAL_ERROR "includes that name a folder:\n${found}")
endif()
message("${count} sources, every include by its bare name")
