# Fails unless each binding names exactly the exports of the module
# definition file: the C# EntryPoint strings and the Pascal external names.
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
# The additions since the four, under plain C names.
sorted_matches("${SOURCE_DIR}/src/interface/ZentavoBridge.def" "\n *([A-Za-z_][A-Za-z0-9_]*)="
               plain)
sorted_matches("${SOURCE_DIR}/bindings/ZentavoBridge.cs" "EntryPoint = \"([^\"]+)\"" csharp)
sorted_matches("${SOURCE_DIR}/bindings/ZentavoBridge.pas" "name '([^']+)'" pascal)

list(LENGTH exports count)
if(NOT count EQUAL 4)
  message(FATAL_ERROR "the module definition file names ${count} decorated exports: ${exports}")
endif()
list(APPEND exports ${plain})
list(SORT exports)
foreach(binding csharp pascal)
  if(NOT "${${binding}}" STREQUAL "${exports}")
    message(FATAL_ERROR "the ${binding} binding and the export table differ:\n"
                        "  binding: ${${binding}}\n  .def:    ${exports}")
  endif()
endforeach()
message(STATUS "both bindings name the exports: ${exports}")
