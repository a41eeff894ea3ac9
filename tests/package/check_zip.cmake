# cpack's ZIP of the install tree: written with its SHA-256 beside it, the
# checksum right, and every part of the kit inside. Run as:
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DVERSION=... -P check_zip.cmake

set(name "ZentavoBridge-${VERSION}-win32")
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND "${CMAKE_CPACK_COMMAND}" --config "${BUILD_DIR}/CPackConfig.cmake" -B
                        "${WORK_DIR}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack failed (${status}):\n${out}")
endif()
set(zip "${WORK_DIR}/${name}.zip")
foreach(file "${zip}" "${zip}.sha256")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "cpack wrote no ${file}:\n${out}")
  endif()
endforeach()

file(SHA256 "${zip}" actual)
file(READ "${zip}.sha256" recorded)
if(NOT recorded MATCHES "^${actual}  ${name}.zip")
  message(FATAL_ERROR "the checksum file says '${recorded}', the ZIP is ${actual}")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" -E tar tf "${zip}" OUTPUT_VARIABLE listing
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot list ${zip}")
endif()
foreach(entry bin/ZentavoBridge.dll bin/zvimport.exe bin/zvimport_program.dll include/ZentavoBridge.h
              lib/ZentavoBridge.lib lib/cmake/ZentavoBridge/ZentavoBridgeConfig.cmake
              lib/cmake/ZentavoBridge/ZentavoBridgeConfigVersion.cmake
              share/ZentavoBridge/bindings/ZentavoBridge.cs
              share/ZentavoBridge/bindings/ZentavoBridge.pas
              share/ZentavoBridge/bindings/node/index.js
              share/ZentavoBridge/bindings/node/index.d.ts
              share/ZentavoBridge/bindings/node/package.json LICENSE
              share/ZentavoBridge/examples/small-import.xml
              share/doc/ZentavoBridge/host-integration.md share/doc/ZentavoBridge/CHANGELOG.md)
  string(FIND "${listing}" "${name}/${entry}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "${zip} lacks ${entry}:\n${listing}")
  endif()
endforeach()
message(STATUS "${zip} and its SHA-256 ${actual}")
