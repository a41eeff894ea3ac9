# Fails unless the names that a host's compiler derives from the public
# header are exactly the names that the module definition file exports: a
# Visual C++ compatible compiler by the decorations of the signatures, GCC
# and clang in their GNU modes by the header's assembler names. Run as:
#   cmake -DCLANG=... -DGNU_CXX=... -DSOURCE_DIR=... -DINCLUDE_DIR=...
#         -P check_header_names.cmake

file(STRINGS "${SOURCE_DIR}/src/interface/ZentavoBridge.def" definitions REGEX "^ *\"\\?")
set(exports)
foreach(line IN LISTS definitions)
  string(REGEX REPLACE "^ *\"([^\"]+)\".*$" "\\1" name "${line}")
  list(APPEND exports "${name}")
endforeach()
list(SORT exports)
list(LENGTH exports count)
if(NOT count EQUAL 4)
  message(FATAL_ERROR "the module definition file names ${count} exports: ${exports}")
endif()

# |pattern| matches each referenced name in the assembly; |prefix| comes off.
function(check_compiler what pattern prefix)
  execute_process(COMMAND ${ARGN} -S -o - -I "${INCLUDE_DIR}"
                          "${SOURCE_DIR}/tests/interface/header_names.cpp"
                  OUTPUT_VARIABLE assembly ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "compiling the header for ${what} failed:\n${errors}")
  endif()
  string(REGEX MATCHALL "${pattern}" references "${assembly}")
  if(prefix)
    list(TRANSFORM references REPLACE "^${prefix}" "")
  endif()
  list(REMOVE_DUPLICATES references)
  list(SORT references)
  if(NOT references STREQUAL exports)
    message(FATAL_ERROR "${what}: header and export table differ:\n"
                        "  header: ${references}\n  .def:   ${exports}")
  endif()
endfunction()

set(name "\\?[A-Za-z0-9_@?$]+")
check_compiler("Visual C++" "__imp_${name}" "__imp_" "${CLANG}" --target=i686-pc-windows-msvc)
check_compiler("clang" "${name}" "" "${CLANG}" --target=i686-w64-mingw32)
if(GNU_CXX)
  check_compiler("GCC" "${name}" "" "${GNU_CXX}")
endif()
message(STATUS "header names match the export table: ${exports}")
