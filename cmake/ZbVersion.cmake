# One version for everything the project ships, taken from project(VERSION):
# the public header's ZENTAVOBRIDGE_VERSION_* macros, the version records of
# the DLL and of zvimport, zvimport --version, the CMake package and the
# name of the ZIP. Both files are written into the build tree.
#   ZB_PUBLIC_INCLUDE_DIR  the folder that holds ZentavoBridge.h
#   ZB_VERSION_INCLUDE_DIR the folder that holds zb_version.h, for resources

include_guard(GLOBAL)

set(ZB_PUBLIC_INCLUDE_DIR "${CMAKE_BINARY_DIR}/include")
set(ZB_VERSION_INCLUDE_DIR "${CMAKE_BINARY_DIR}/version")

# Only the named placeholders are replaced: the header's decorated export
# names are full of "@" that configure_file would take for variables.
function(zb_write_versioned template output)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${template}")
  file(READ "${template}" text)
  foreach(part MAJOR MINOR PATCH)
    string(REPLACE "@PROJECT_VERSION_${part}@" "${PROJECT_VERSION_${part}}" text "${text}")
  endforeach()
  set(existing "")
  if(EXISTS "${output}")
    file(READ "${output}" existing)
  endif()
  # Rewritten only when it changes, so that a new configure rebuilds nothing.
  if(NOT existing STREQUAL text)
    file(WRITE "${output}" "${text}")
  endif()
endfunction()

zb_write_versioned("${PROJECT_SOURCE_DIR}/include/ZentavoBridge.h.in"
                   "${ZB_PUBLIC_INCLUDE_DIR}/ZentavoBridge.h")
zb_write_versioned("${PROJECT_SOURCE_DIR}/resources/zb_version.h.in"
                   "${ZB_VERSION_INCLUDE_DIR}/zb_version.h")
