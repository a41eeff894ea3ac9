# Fails unless each binding names exactly the exports of the module
# definition file, the four decorated ones and the import report's plain
# one: the C# EntryPoint strings and the Pascal external names.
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

list(LENGTH exports count)
if(NOT count EQUAL 5)
  message(FATAL_ERROR "the module definition file names ${count} exports: ${exports}")
endif()
foreach(binding csharp pascal)
  if(NOT "${${binding}}" STREQUAL "${exports}")
    message(FATAL_ERROR "the ${binding} binding and the export table differ:\n"
                        "  binding: ${${binding}}\n  .def:    ${exports}")
  endif()
endforeach()
message(STATUS "both bindings name the exports: ${exports}")
