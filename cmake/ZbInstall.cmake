# What a host author gets from `cmake --install`: the DLL, the public header,
# an import library that Visual C++ links against, zvimport, and the guide.
#   bin/ZentavoBridge.dll  bin/zvimport.exe
#   include/ZentavoBridge.h
#   lib/ZentavoBridge.lib
#   share/doc/ZentavoBridge/host-integration.md

include_guard(GLOBAL)

if(ZB_WINDOWS)
  # The import library is made from the .def, so it carries exactly the
  # decorated names that the DLL exports. -m i386: without it the tool makes
  # an x86-64 library, which a 32-bit link takes for a foreign one.
  find_program(ZB_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 llvm-dlltool-15 llvm-dlltool-16
               REQUIRED)
  set(ZB_IMPORT_LIBRARY "${CMAKE_BINARY_DIR}/lib/ZentavoBridge.lib")
  set(ZB_EXPORTS_DEF "${PROJECT_SOURCE_DIR}/src/interface/ZentavoBridge.def")
  add_custom_command(
    OUTPUT "${ZB_IMPORT_LIBRARY}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/lib"
    COMMAND "${ZB_DLLTOOL}" -m i386 -d "${ZB_EXPORTS_DEF}" -D ZentavoBridge.dll
            -l "${ZB_IMPORT_LIBRARY}"
    DEPENDS "${ZB_EXPORTS_DEF}"
    COMMENT "Making the Visual C++ import library ZentavoBridge.lib"
    VERBATIM)
  add_custom_target(ZentavoBridgeImportLibrary ALL DEPENDS "${ZB_IMPORT_LIBRARY}")

  # Targets rather than files, so that `cmake --install --strip` ships them
  # without their debugging information.
  install(TARGETS ZentavoBridge RUNTIME DESTINATION bin LIBRARY DESTINATION bin ARCHIVE EXCLUDE_FROM_ALL)
  install(FILES "${ZB_IMPORT_LIBRARY}" DESTINATION lib)
  install(FILES "${ZB_PUBLIC_INCLUDE_DIR}/ZentavoBridge.h" DESTINATION include)
  install(TARGETS zvimport RUNTIME DESTINATION bin)
  install(FILES "${PROJECT_SOURCE_DIR}/docs/host-integration.md"
          DESTINATION share/doc/ZentavoBridge)
else()
  install(FILES "$<TARGET_FILE:zvimport-check>" DESTINATION bin
          PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                      WORLD_EXECUTE)
endif()
