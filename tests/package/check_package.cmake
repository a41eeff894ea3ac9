# The CMake package as a host author meets it: the build installed into a
# staging folder, a small host configured and built against it with
# find_package(ZentavoBridge CONFIG) and the Windows toolchain, then run
# under Wine. Also: the version file refuses a newer major version and a
# 64-bit host. Run as:
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DCONSUMER_SOURCE=... -DTOOLCHAIN=...
#         -DWINE_RUN=... -DVERSION=... -P check_package.cmake

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

set(stage "${WORK_DIR}/stage")
set(consumer "${WORK_DIR}/consumer")
file(REMOVE_RECURSE "${stage}" "${consumer}")

run("cmake --install" "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${stage}")
set(config "${stage}/lib/cmake/ZentavoBridge")
foreach(file "${config}/ZentavoBridgeConfig.cmake" "${config}/ZentavoBridgeConfigVersion.cmake"
             "${stage}/bin/ZentavoBridge.dll" "${stage}/lib/ZentavoBridge.lib"
             "${stage}/include/ZentavoBridge.h")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "the install tree lacks ${file}")
  endif()
endforeach()

foreach(file LICENSE share/ZentavoBridge/bindings/node/index.js
             share/ZentavoBridge/bindings/node/index.d.ts
             share/ZentavoBridge/bindings/node/package.json)
  if(NOT EXISTS "${stage}/${file}")
    message(FATAL_ERROR "the install tree lacks ${file}")
  endif()
endforeach()

# A toolchain that confines packages to its root, as many cross toolchains
# do: there CMAKE_PREFIX_PATH finds nothing outside the root, and the
# package's own folder, as the guide shows it, is the way in.
set(strict_toolchain "${WORK_DIR}/strict-toolchain.cmake")
file(WRITE "${strict_toolchain}"
     "include(\"${TOOLCHAIN}\")\nset(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)\n")
foreach(way "prefix path;${TOOLCHAIN};-DCMAKE_PREFIX_PATH=${stage}"
            "package folder;${strict_toolchain};-DZentavoBridge_DIR=${config}")
  list(GET way 0 named)
  list(GET way 1 toolchain)
  list(GET way 2 location)
  file(REMOVE_RECURSE "${consumer}")
  run("configuring the host (${named})" "${CMAKE_COMMAND}" -S "${CONSUMER_SOURCE}" -B
      "${consumer}" -G Ninja "-DCMAKE_TOOLCHAIN_FILE=${toolchain}" "${location}"
      -DCMAKE_BUILD_TYPE=Release)
  run("building the host (${named})" "${CMAKE_COMMAND}" --build "${consumer}")
  run("running the host (${named})" "${WINE_RUN}" "${consumer}/consumer.exe")
  if(NOT run_output MATCHES "ZentavoBridge ${VERSION}\r?\n")
    message(FATAL_ERROR "the host (${named}) names another version:\n${run_output}")
  endif()
endforeach()

# The version file, as find_package asks it.
foreach(case "2.0;4;FALSE" "${VERSION};4;TRUE" "${VERSION};8;FALSE")
  list(GET case 0 PACKAGE_FIND_VERSION)
  list(GET case 1 CMAKE_SIZEOF_VOID_P)
  list(GET case 2 expected)
  string(REPLACE "." ";" parts "${PACKAGE_FIND_VERSION}")
  list(GET parts 0 PACKAGE_FIND_VERSION_MAJOR)
  unset(PACKAGE_VERSION_COMPATIBLE)
  unset(PACKAGE_VERSION_UNSUITABLE)
  include("${config}/ZentavoBridgeConfigVersion.cmake")
  set(accepted FALSE)
  if(PACKAGE_VERSION_COMPATIBLE AND NOT PACKAGE_VERSION_UNSUITABLE)
    set(accepted TRUE)
  endif()
  if(NOT accepted STREQUAL expected)
    message(FATAL_ERROR "version ${PACKAGE_FIND_VERSION} for a ${CMAKE_SIZEOF_VOID_P}-byte "
                        "host: accepted ${accepted}, expected ${expected}")
  endif()
endforeach()
message(STATUS "the package serves a 32-bit host:\n${run_output}")
