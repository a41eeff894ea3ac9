# What a host author gets from `cmake --install`, and in the ZIP that `cpack`
# makes of it (with its SHA-256 beside it):
#   bin/ZentavoBridge.dll  bin/zvimport.exe  bin/zvimport_program.dll
#   include/ZentavoBridge.h
#   lib/ZentavoBridge.lib                        for Visual C++, GCC and clang
#   lib/cmake/ZentavoBridge/                     find_package(ZentavoBridge CONFIG)
#   share/ZentavoBridge/bindings/                ZentavoBridge.cs, ZentavoBridge.pas,
#                                                node/ (Node.js and Electron, through koffi)
#   LICENSE
#   share/ZentavoBridge/examples/                request documents to try
#   share/doc/ZentavoBridge/                     the guide and the changelog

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
  # zvimport.exe starts the program DLL from its own folder.
  install(TARGETS zvimport RUNTIME DESTINATION bin)
  install(TARGETS zvimport_program RUNTIME DESTINATION bin LIBRARY DESTINATION bin
          ARCHIVE EXCLUDE_FROM_ALL)
  install(FILES "${PROJECT_SOURCE_DIR}/docs/host-integration.md"
                "${PROJECT_SOURCE_DIR}/CHANGELOG.md" DESTINATION share/doc/ZentavoBridge)
  install(FILES "${PROJECT_SOURCE_DIR}/bindings/ZentavoBridge.cs"
                "${PROJECT_SOURCE_DIR}/bindings/ZentavoBridge.pas"
          DESTINATION share/ZentavoBridge/bindings)
  install(FILES "${PROJECT_SOURCE_DIR}/bindings/node/index.js"
                "${PROJECT_SOURCE_DIR}/bindings/node/index.d.ts"
                "${PROJECT_SOURCE_DIR}/bindings/node/package.json"
          DESTINATION share/ZentavoBridge/bindings/node)
  install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION .)
  install(FILES "${PROJECT_SOURCE_DIR}/examples/small-import.xml"
                "${PROJECT_SOURCE_DIR}/examples/thousands-of-adds.xml"
                "${PROJECT_SOURCE_DIR}/examples/damaged-cut-off.xml"
          DESTINATION share/ZentavoBridge/examples)

  # The CMake package. The version file also turns away a 64-bit host,
  # which cannot load a 32-bit DLL.
  include(CMakePackageConfigHelpers)
  set(ZB_PACKAGE_DIR "${CMAKE_BINARY_DIR}/package")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/ZentavoBridgeConfig.cmake.in"
                 "${ZB_PACKAGE_DIR}/ZentavoBridgeConfig.cmake" @ONLY)
  write_basic_package_version_file("${ZB_PACKAGE_DIR}/ZentavoBridgeConfigVersion.cmake"
                                   VERSION "${PROJECT_VERSION}" COMPATIBILITY SameMajorVersion)
  install(FILES "${ZB_PACKAGE_DIR}/ZentavoBridgeConfig.cmake"
                "${ZB_PACKAGE_DIR}/ZentavoBridgeConfigVersion.cmake"
          DESTINATION lib/cmake/ZentavoBridge)

  # cpack: one ZIP of the install tree, stripped, in a folder of its name.
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME ZentavoBridge)
  set(CPACK_PACKAGE_VENDOR "ZentavoBridge developers")
  set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
  set(CPACK_PACKAGE_FILE_NAME "ZentavoBridge-${PROJECT_VERSION}-win32")
  set(CPACK_PACKAGE_CHECKSUM SHA256)
  set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
  set(CPACK_STRIP_FILES ON)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  include(CPack)
else()
  install(FILES "$<TARGET_FILE:zvimport-check>" DESTINATION bin
          PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                      WORLD_EXECUTE)
endif()
