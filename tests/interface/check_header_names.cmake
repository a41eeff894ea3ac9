# Fails unless the names that a Visual C++ host's compiler derives from the
# public header are exactly the names that the module definition file
# exports. Run as:
#   cmake -DCLANG=... -DSOURCE_DIR=... -DINCLUDE_DIR=... -P check_header_names.cmake
execute_process(
  COMMAND "${CLANG}" --target=i686-pc-windows-msvc -S -o - -I "${INCLUDE_DIR}"
          "${SOURCE_DIR}/tests/interface/header_names.cpp"
  OUTPUT_VARIABLE assembly ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "compiling the header failed:\n${errors}")
endif()

string(REGEX MATCHALL "__imp_\\?[A-Za-z0-9_@?$]+" imports "${assembly}")
list(TRANSFORM imports REPLACE "^__imp_" "")
list(REMOVE_DUPLICATES imports)
list(SORT imports)

file(STRINGS "${SOURCE_DIR}/src/interface/ZentavoBridge.def" definitions REGEX "^ *\"\\?")
set(exports)
foreach(line IN LISTS definitions)
  string(REGEX REPLACE "^ *\"([^\"]+)\".*$" "\\1" name "${line}")
  list(APPEND exports "${name}")
endforeach()
list(SORT exports)

list(LENGTH exports count)
if(NOT imports STREQUAL exports OR NOT count EQUAL 4)
  message(FATAL_ERROR "header and export table differ:\n  header: ${imports}\n  .def:   ${exports}")
endif()
message(STATUS "header names match the export table: ${exports}")
