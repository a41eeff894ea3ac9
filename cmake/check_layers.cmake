# Fails when a source file below src/ includes a header of a higher layer.
# The layers, bottom to top; a folder may include its own and lower folders,
# and the public header in include/, which is below them all.
# Run as: cmake -DSOURCE_DIR=<tree holding src/> -P check_layers.cmake
set(layers platform text segmentation product session company interface)

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}/src" "${SOURCE_DIR}/src/*.h"
     "${SOURCE_DIR}/src/*.cpp")
set(violations)
foreach(source IN LISTS sources)
  string(REGEX MATCH "^[^/]+" folder "${source}")
  list(FIND layers "${folder}" own)
  if(own EQUAL -1)
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/src/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" included "${line}")
    if(NOT included MATCHES "/")
      continue()
    endif()
    string(REGEX MATCH "^[^/]+" target "${included}")
    list(FIND layers "${target}" other)
    if(other GREATER own)
      list(APPEND violations "src/${source} includes ${included}")
    endif()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "includes that point up the layers (${layers}):\n  ${text}")
endif()
list(LENGTH sources count)
message(STATUS "${count} sources, no include points up")
