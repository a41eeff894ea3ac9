# Fails when a tracked C++ source differs from what clang-format makes of it
# with the root .clang-format. Run as:
#   cmake -DCLANG_FORMAT=... -DSOURCE_DIR=... -P check_formatting.cmake
execute_process(COMMAND git ls-files -- "*.cpp" "*.h" "*.h.in" WORKING_DIRECTORY "${SOURCE_DIR}"
                OUTPUT_VARIABLE files RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0)
  message(STATUS "not a git checkout; nothing to check")
  return()
endif()
string(REPLACE "\n" ";" files "${files}")
execute_process(COMMAND "${CLANG_FORMAT}" --dry-run -Werror ${files}
                WORKING_DIRECTORY "${SOURCE_DIR}" RESULT_VARIABLE status ERROR_VARIABLE report)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "these sources need clang-format -i:\n${report}")
endif()
