# What each folder of the tree may include, read by check_layers.cmake. A
# folder holding sources must have an entry of its own (subfolders are folders
# of their own); it may always include its own files. An item names a folder,
# which allows the files directly in it, or one file. Anything else an include
# resolves to, by whatever spelling, fails the check.

# Where the build looks for a quoted include after the including file's own
# folder, and for an include in angle brackets. A name found in none of them
# is a generated header when listed below, and otherwise a system header
# (angle brackets) or an error (quotes).
set(ZB_INCLUDE_ROOTS src tests zvimport simulator include)

# Headers the build writes, and the folder each counts as.
zb_generated_header(ZentavoBridge.h include)  # from include/ZentavoBridge.h.in
zb_generated_header(zb_version.h resources)   # from resources/zb_version.h.in
zb_generated_header(zentavo_sdk.h simulator)  # widl's header of simulator/zentavo_sdk.idl

zb_may_include(include)
zb_may_include(resources)

# The library's layers, bottom to top: each may include the public header and
# every folder below it.
zb_may_include(src/platform include)
zb_may_include(src/platform/framework include src/platform)
zb_may_include(src/text include src/platform src/platform/framework)
zb_may_include(src/segmentation include src/platform src/platform/framework src/text)
zb_may_include(src/product include src/platform src/platform/framework src/text src/segmentation)
zb_may_include(src/session include src/platform src/platform/framework src/text src/segmentation
               src/product)
zb_may_include(src/company include src/platform src/platform/framework src/text src/segmentation
               src/product src/session)
zb_may_include(src/interface include src/platform src/platform/framework src/text
               src/segmentation src/product src/session src/company)

# The simulated product speaks the SDK contract and uses the holders and the
# BSTR holder; nothing of how the library imports.
zb_may_include(simulator include src/platform src/product/desktop_sdk.h src/text/owned_bstr.h)

# zvimport drives the DLL through its exports (bridge_library.h); its check
# reads a document with the library's own segmentation (the portable core), so
# that it cuts exactly as an import does; its status command asks the product
# exactly as an import asks it, with the library's own presence probe,
# request service, connection and session holders and account query, linked
# in, since a copy of them would drift from what an import does.
zb_may_include(zvimport include resources simulator src/platform
               src/text/owned_bstr.h src/text/tag_pattern.h src/segmentation
               src/product/desktop_sdk.h src/product/presence_probe.h
               src/product/service_creation.h
               src/session/empty_company_check.h src/session/import_session.h)

# Tests reach everything they test and the shared support.
set(zb_all_of_src src/platform src/platform/framework src/text src/segmentation src/product
                  src/session src/company src/interface)
zb_may_include(tests/support include ${zb_all_of_src} simulator zvimport tests/segmentation)
foreach(folder IN ITEMS platform text segmentation product session company interface)
  zb_may_include(tests/${folder} include ${zb_all_of_src} simulator zvimport tests/support)
endforeach()
zb_may_include(tests/package/consumer include)
zb_may_include(simulator/tests include src/platform src/product src/text simulator tests/support)
zb_may_include(zvimport/tests include src/platform src/text src/segmentation
               src/product/desktop_sdk.h simulator
               simulator/tests zvimport tests/support)

# The fuzz targets and the benchmarks build the library's sources and the
# tests' oracles and support.
# One fuzz target holds zvimport's portable element check against expat, and
# against the screen that a sound element then skips.
zb_may_include(fuzz include ${zb_all_of_src} tests/support zvimport/xml_wellformedness.h
               zvimport/request_screen.h zvimport/request_check.h)
zb_may_include(fuzz/system_stand_in src/platform)
zb_may_include(benchmarks include ${zb_all_of_src} simulator zvimport
               tests/support)
