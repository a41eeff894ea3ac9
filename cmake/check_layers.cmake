# Fails when a source of the tree includes anything its folder's entry in the
# rules does not allow, or when a folder holding sources has no entry. Every
# include is resolved the way the compiler finds it (the including file's own
# folder first for quotes, then the include roots), so relative paths, names
# without a folder and angle brackets all count as what they reach.
# Run as: cmake -DSOURCE_DIR=<tree> [-DRULES=<rules file>] -P check_layers.cmake
cmake_minimum_required(VERSION 3.23)
if(NOT RULES)
  set(RULES "${CMAKE_CURRENT_LIST_DIR}/include_rules.cmake")
endif()

set(ZB_RULE_FOLDERS)
macro(zb_may_include folder)
  list(APPEND ZB_RULE_FOLDERS "${folder}")
  set("ZB_MAY_INCLUDE_${folder}" "${folder}" ${ARGN})
endmacro()
macro(zb_generated_header name folder)
  set("ZB_GENERATED_${name}" "${folder}")
endmacro()
include("${RULES}")

# The sources: what git tracks or would track in a checkout, every file of
# the tree otherwise (the check's own tests run on scratch trees).
set(patterns *.h *.hpp *.c *.cc *.cpp *.h.in *.rc *.rc.in *.idl)
execute_process(COMMAND git rev-parse --show-toplevel WORKING_DIRECTORY "${SOURCE_DIR}"
                OUTPUT_VARIABLE top RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE
                ERROR_QUIET)
file(REAL_PATH "${SOURCE_DIR}" source_root)
if(status EQUAL 0 AND top STREQUAL source_root)
  execute_process(COMMAND git ls-files --cached --others --exclude-standard -- ${patterns}
                  WORKING_DIRECTORY "${SOURCE_DIR}" OUTPUT_VARIABLE sources
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REPLACE "\n" ";" sources "${sources}")
else()
  list(TRANSFORM patterns PREPEND "${SOURCE_DIR}/")
  file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" ${patterns})
endif()

# Sets |out| to the tree-relative path that |candidate| names when it is a
# file inside the tree, and to "" otherwise.
function(zb_file_in_tree candidate out)
  cmake_path(SET path NORMALIZE "${SOURCE_DIR}/${candidate}")
  set(${out} "" PARENT_SCOPE)
  if(EXISTS "${path}" AND NOT IS_DIRECTORY "${path}")
    cmake_path(RELATIVE_PATH path BASE_DIRECTORY "${SOURCE_DIR}" OUTPUT_VARIABLE relative)
    if(NOT relative MATCHES "^\\.\\./")
      set(${out} "${relative}" PARENT_SCOPE)
    endif()
  endif()
endfunction()

set(violations)
set(checked 0)
foreach(source IN LISTS sources)
  if(NOT EXISTS "${SOURCE_DIR}/${source}")
    continue()  # deleted from the checkout, not yet from git
  endif()
  math(EXPR checked "${checked} + 1")
  get_filename_component(folder "${source}" DIRECTORY)
  if(NOT folder IN_LIST ZB_RULE_FOLDERS)
    list(APPEND violations
         "${source}: its folder '${folder}' has no entry in ${RULES}; say what it may include")
    continue()
  endif()
  set(allowed "${ZB_MAY_INCLUDE_${folder}}")
  file(STRINGS "${SOURCE_DIR}/${source}" lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(spelling "\"${CMAKE_MATCH_1}\"")
      set(name "${CMAKE_MATCH_1}")
      set(search "${folder}" ${ZB_INCLUDE_ROOTS})
    elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>")
      set(spelling "<${CMAKE_MATCH_1}>")
      set(name "${CMAKE_MATCH_1}")
      set(search ${ZB_INCLUDE_ROOTS})
    else()
      list(APPEND violations "${source}: an include the check cannot read: ${line}")
      continue()
    endif()
    string(REPLACE ";" "\\;" spelling "${spelling}")
    if(IS_ABSOLUTE "${name}")
      list(APPEND violations "${source} includes ${spelling}: an absolute path")
      continue()
    endif()
    set(reached "")
    foreach(root IN LISTS search)
      zb_file_in_tree("${root}/${name}" reached)
      if(reached)
        break()
      endif()
    endforeach()
    if(reached)
      get_filename_component(reached_folder "${reached}" DIRECTORY)
    elseif(DEFINED "ZB_GENERATED_${name}")
      set(reached "${name} (generated)")
      set(reached_folder "${ZB_GENERATED_${name}}")
    elseif(spelling MATCHES "^<")
      continue()  # a header of the system or of a package
    else()
      list(APPEND violations "${source} includes ${spelling}, which is no file of the tree")
      continue()
    endif()
    if(NOT reached_folder IN_LIST allowed AND NOT reached IN_LIST allowed)
      list(APPEND violations
           "${source} includes ${spelling}, which is ${reached}: not on the list of '${folder}'")
    endif()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "includes that the rules do not allow:\n  ${text}")
endif()
message(STATUS "${checked} sources, every include allowed")
