# Fails unless each binding names exactly the exports of the module
# definition file: the C# EntryPoint strings and the Pascal external names
# name all of them; the Node.js binding names the four decorated ones, the
# exports that every host written for the library's first version knows.
# Run as: cmake -DSOURCE_DIR=... -P check_binding_names.cmake

function(sorted_matches file regex out)
  # The whole text, not its lines: a line with an unclosed "[" would join
  # the list elements after it.
  file(READ "${file}" text)
  string(REGEX MATCHALL "${regex}" matches "${text}")
  set(names)
  foreach(match IN LISTS matches)
    string(REGEX REPLACE "${regex}" "\\1" name "${match}")
    list(APPEND names "${name}")
  endforeach()
  list(SORT names)
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

sorted_matches("${SOURCE_DIR}/src/interface/ZentavoBridge.def" "\n *\"([^\"]+)\"=" exports)
sorted_matches("${SOURCE_DIR}/bindings/ZentavoBridge.cs" "EntryPoint = \"([^\"]+)\"" csharp)
sorted_matches("${SOURCE_DIR}/bindings/ZentavoBridge.pas" "name '([^']+)'" pascal)
sorted_matches("${SOURCE_DIR}/bindings/node/index.js" ": '(\\?[^']+)'" node)

set(decorated ${exports})
list(FILTER decorated INCLUDE REGEX "^\\?")
list(LENGTH decorated count)
if(NOT count EQUAL 4)
  message(FATAL_ERROR "the module definition file names ${count} decorated exports: ${decorated}")
endif()
foreach(binding csharp pascal)
  if(NOT "${${binding}}" STREQUAL "${exports}")
    message(FATAL_ERROR "the ${binding} binding and the export table differ:\n"
                        "  binding: ${${binding}}\n  .def:    ${exports}")
  endif()
endforeach()
if(NOT "${node}" STREQUAL "${decorated}")
  message(FATAL_ERROR "the node binding and the decorated exports differ:\n"
                      "  binding: ${node}\n  .def:    ${decorated}")
endif()
message(STATUS "every binding names the exports: ${exports}")
