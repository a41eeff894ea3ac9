# Test programs. Each GoogleTest program is one ctest entry; in the Windows
# build it runs under Wine in the build tree's private prefix, which a setup
# fixture creates once before any test and a cleanup fixture shuts down.

include_guard(GLOBAL)

set(ZB_TEST_TIMEOUT 150 CACHE STRING "Seconds a test program may run")

if(CMAKE_CROSSCOMPILING AND WIN32)
  set(ZB_WINE_PREFIX "${CMAKE_BINARY_DIR}/wineprefix")
  set(ZB_WINE_RUN "${CMAKE_BINARY_DIR}/wine-run")
  file(WRITE "${ZB_WINE_RUN}"
       "#!/bin/sh\nexec \"${CMAKE_SOURCE_DIR}/scripts/wine-prefix\" exec \"${ZB_WINE_PREFIX}\" \"$@\"\n")
  file(CHMOD "${ZB_WINE_RUN}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
       GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${ZB_WINE_RUN}")

  add_test(NAME wine_prefix_init
           COMMAND "${CMAKE_SOURCE_DIR}/scripts/wine-prefix" init "${ZB_WINE_PREFIX}")
  set_tests_properties(wine_prefix_init PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
  add_test(NAME wine_prefix_stop
           COMMAND "${CMAKE_SOURCE_DIR}/scripts/wine-prefix" stop "${ZB_WINE_PREFIX}")
  set_tests_properties(wine_prefix_stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60)
endif()

# zb_add_test(NAME name SOURCES files... [LIBS libs...] [DEPENDS targets...]
#             [PRODUCT] [TIMEOUT seconds])
#   PRODUCT: the test opens the simulated product or expects none to run; all
#   such tests share one lock, since a product window is seen prefix-wide.
#   DEPENDS: targets built before the test (the DLL, a tool it starts).
#   Windows tests find built programs and DLLs through ZB_BIN_DIR, a wide
#   string literal naming the build's bin folder as Wine sees it.
function(zb_add_test)
  cmake_parse_arguments(ARG "PRODUCT" "NAME;TIMEOUT" "SOURCES;LIBS;DEPENDS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} GTest::gtest_main GTest::gmock)
  target_include_directories(${ARG_NAME} PRIVATE "${PROJECT_SOURCE_DIR}/src"
                                                 "${ZB_PUBLIC_INCLUDE_DIR}"
                                                 "${PROJECT_SOURCE_DIR}/tests")
  if(CMAKE_CROSSCOMPILING AND WIN32)
    # support/bridge_dll.h binds the DLL through zvimport's binding.
    target_include_directories(${ARG_NAME} PRIVATE "${PROJECT_SOURCE_DIR}/zvimport")
  endif()
  add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT ${ZB_TEST_TIMEOUT})
  endif()
  set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  if(CMAKE_CROSSCOMPILING AND WIN32)
    # A program that dies of an unhandled exception (a stack overflow, say)
    # can leave Wine with an exit status of 0: its report is what tells.
    set_tests_properties(${ARG_NAME} PROPERTIES FIXTURES_REQUIRED wine
                                                FAIL_REGULAR_EXPRESSION "wine: Unhandled ")
    target_compile_definitions(${ARG_NAME} PRIVATE "ZB_BIN_DIR=L\"Z:${CMAKE_BINARY_DIR}/bin\"")
  endif()
  if(ARG_DEPENDS)
    add_dependencies(${ARG_NAME} ${ARG_DEPENDS})
  endif()
  if(ARG_PRODUCT)
    set_tests_properties(${ARG_NAME} PROPERTIES RESOURCE_LOCK zentavo_product)
  endif()
endfunction()

# zb_use_allocation_faults(target): builds the failing allocator of
# tests/support/allocation_faults.h into the test |target| and routes the
# program's malloc, calloc and realloc through it. Freed strings must not be
# cached, or a string would be made without an allocation.
function(zb_use_allocation_faults target)
  target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests/support/allocation_faults.cpp")
  target_link_options(${target} PRIVATE -Wl,--wrap=malloc -Wl,--wrap=calloc -Wl,--wrap=realloc)
  set_property(TEST ${target} APPEND PROPERTY ENVIRONMENT OANOCACHE=1)
endfunction()
