# Linux: the device's texts in UTF-8 (WideTextLinux.cpp), and hidapi's hidraw
# backend: the static archive of libhidapi-dev, its functions renamed from
# hid_* to vexo_hidapi_core_hid_* and linked into the library, so that the
# hid_* names the library exports are the serialising ones of
# HidApiExports.cpp.
pkg_check_modules(UDEV REQUIRED IMPORTED_TARGET libudev)
find_library(HIDAPI_HIDRAW_ARCHIVE NAMES libhidapi-hidraw.a REQUIRED)

set(VEXO_HIDAPI_RENAMES "")
foreach(function IN LISTS VEXO_HIDAPI_FUNCTIONS)
  string(APPEND VEXO_HIDAPI_RENAMES "${function} vexo_hidapi_core_${function}\n")
endforeach()
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/hidapi-renames.txt "${VEXO_HIDAPI_RENAMES}")
set(VEXO_HIDAPI_CORE ${CMAKE_CURRENT_BINARY_DIR}/libvexo_hidapi_core.a)
add_custom_command(OUTPUT ${VEXO_HIDAPI_CORE}
  COMMAND ${CMAKE_OBJCOPY} --redefine-syms=${CMAKE_CURRENT_BINARY_DIR}/hidapi-renames.txt
          ${HIDAPI_HIDRAW_ARCHIVE} ${VEXO_HIDAPI_CORE}
  DEPENDS ${HIDAPI_HIDRAW_ARCHIVE} ${CMAKE_CURRENT_BINARY_DIR}/hidapi-renames.txt
  COMMENT "Renaming hidapi's functions for VexoApi")
add_custom_target(vexo_hidapi_core_archive DEPENDS ${VEXO_HIDAPI_CORE})

# The renamed hidapi stays inside the library (--exclude-libs), and the
# library's calls to the functions it exports bind to its own
# (-Bsymbolic-functions): a process that also loads the system's hidapi, or
# a language binding's, gives the library's workers that one's hid_* never.
# A test puts its hidapi in by the stand-in of HidapiStandIn.h.
add_dependencies(VexoApi vexo_hidapi_core_archive)
target_link_libraries(VexoApi PRIVATE ${VEXO_HIDAPI_CORE} PkgConfig::UDEV)
target_link_options(VexoApi PRIVATE "LINKER:--exclude-libs,libvexo_hidapi_core.a" "LINKER:-Bsymbolic-functions")


# Only the names of Exports.cmake leave the library: the C++ runtime's
# template instances and the codec's type information stay inside. Every
# name carries the symbol version of the release that brought it: VEXO_2.0
# for those of the first; a minor release adds a node that inherits it,
# VEXO_2.1 { global: ...; } VEXO_2.0;
# One node of the version script: the names of one release.
function(vexo_version_node script node c_names cxx_names tail)
  set(text "${node} {\n  global:\n")
  foreach(name IN LISTS c_names)
    string(APPEND text "    ${name};\n")
  endforeach()
  string(APPEND text "    extern \"C++\" {\n")
  foreach(name IN LISTS cxx_names)
    string(APPEND text "      \"${name}\";\n")
  endforeach()
  string(APPEND text "    };\n${tail};\n")
  set(${script} "${${script}}${text}" PARENT_SCOPE)
endfunction()
set(VEXO_VERSION_SCRIPT "")
vexo_version_node(VEXO_VERSION_SCRIPT VEXO_2.0 "${VEXO_EXPORTED_C_NAMES_2_0}" "${VEXO_EXPORTED_CXX_NAMES_2_0}"
  "  local: *;\n}")
vexo_version_node(VEXO_VERSION_SCRIPT VEXO_2.1 "${VEXO_C_INTERFACE_2_1}" "${VEXO_EXPORTED_CXX_NAMES_2_1}" "} VEXO_2.0")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/VexoApi.map "${VEXO_VERSION_SCRIPT}")
target_link_options(VexoApi PRIVATE "LINKER:--version-script=${CMAKE_CURRENT_BINARY_DIR}/VexoApi.map")
set_property(TARGET VexoApi APPEND PROPERTY LINK_DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/VexoApi.map)

# hidapi.h, for callers of the exported hid_* functions; the installed package
# finds it on the user's system instead (VexoApiConfig.cmake, VexoApi.pc).
target_include_directories(VexoApi SYSTEM PUBLIC "$<BUILD_INTERFACE:${VEXO_HIDAPI_INCLUDE_DIRS}>")
# VexoApi.pc takes hidapi.h from the system's hidapi.
set(VEXO_PC_HIDAPI_REQUIRES "Requires.private: hidapi-hidraw")
set(VEXO_PC_HIDAPI_CFLAGS "")
set(VEXO_PC_BUILD_HIDAPI_CFLAGS "")

