# Runs the layer check on the tree SOURCE_DIR and fails unless the check fails
# with a message that holds EXPECTED (a literal text), so that a check that
# fails for some other reason cannot pass for one that found the include.
# Run as: cmake -DSOURCE_DIR=... -DEXPECTED=... -P expect_layer_failure.cmake
execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${SOURCE_DIR} -P
                        "${CMAKE_CURRENT_LIST_DIR}/check_layers.cmake"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(status EQUAL 0)
  message(FATAL_ERROR "the check passed a tree it should refuse:\n${output}")
endif()
string(FIND "${output}" "${EXPECTED}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the check failed without naming '${EXPECTED}':\n${output}")
endif()
message(STATUS "refused as expected: ${EXPECTED}")
