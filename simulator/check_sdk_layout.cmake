# Compares the vtables in the compiler's class dump of sdk_layout_probe.cpp:
# each probe of the contract (desktop_sdk.h) must list the same operations
# in the same order as its probe of the header made from the IDL.
# Run as: cmake -DDUMP=<class dump> -DSTAMP=<file to touch> -P check_sdk_layout.cmake

file(STRINGS "${DUMP}" lines)

# The operations in the vtable of |probe|, in slot order.
function(vtable_of probe out)
  set(inside OFF)
  set(slots)
  foreach(line IN LISTS lines)
    if(line STREQUAL "Vtable for ${probe}")
      set(inside ON)
    elseif(inside)
      if(line STREQUAL "")
        break()
      endif()
      if(line MATCHES "^[0-9]+ +\\(int \\(\\*\\)\\(\\.\\.\\.\\)\\)${probe}::([A-Za-z0-9_]+)$")
        list(APPEND slots "${CMAKE_MATCH_1}")
      endif()
    endif()
  endforeach()
  set(${out} "${slots}" PARENT_SCOPE)
endfunction()

foreach(interface Service Application)
  vtable_of("Contract${interface}Probe" contract)
  vtable_of("Generated${interface}Probe" generated)
  list(LENGTH contract count)
  if(count LESS 4)
    message(FATAL_ERROR "no vtable of Contract${interface}Probe in ${DUMP}")
  endif()
  if(NOT contract STREQUAL generated)
    string(REPLACE ";" " " contract "${contract}")
    string(REPLACE ";" " " generated "${generated}")
    message(FATAL_ERROR "the ${interface} vtables differ:\n"
                        "  desktop_sdk.h:   ${contract}\n  zentavo_sdk.idl: ${generated}")
  endif()
  list(JOIN contract " " order)
  message(STATUS "${interface} vtable agrees: ${order}")
endforeach()

if(STAMP)
  file(TOUCH "${STAMP}")
endif()
