# Windows: the device's texts in the console's code page
# (WideTextWindows.cpp), and hidapi's Windows backend as vexo-hidapi.dll
# beside VexoApi.dll. The library imports hidapi's functions under the names
# vexo_hidapi_core_hid_* (an import library made from a module definition
# whose entries map each to vexo-hidapi.dll's hid_*), so that the hid_* names
# it exports are the serialising ones of HidApiExports.cpp. Windows gives an
# import the module of its name that the process has loaded already: under a
# name of its own, no other hidapi.dll (a language binding's) is the
# library's, and only the tests' vexo-hidapi.dll (the virtual keypad) takes
# the real one's place, unrebuilt.
set(VEXO_HIDAPI_DEF "LIBRARY vexo-hidapi.dll\nEXPORTS\n")
foreach(function IN LISTS VEXO_HIDAPI_FUNCTIONS)
  string(APPEND VEXO_HIDAPI_DEF "vexo_hidapi_core_${function} == ${function}\n")
endforeach()
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/hidapi-core.def "${VEXO_HIDAPI_DEF}")
set(VEXO_HIDAPI_CORE ${CMAKE_CURRENT_BINARY_DIR}/libvexo_hidapi_core.dll.a)
add_custom_command(OUTPUT ${VEXO_HIDAPI_CORE}
  COMMAND ${CMAKE_DLLTOOL} -d ${CMAKE_CURRENT_BINARY_DIR}/hidapi-core.def -l ${VEXO_HIDAPI_CORE}
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/hidapi-core.def
  COMMENT "Making VexoApi's import library of vexo-hidapi.dll")
add_custom_target(vexo_hidapi_core_imports DEPENDS ${VEXO_HIDAPI_CORE})

add_dependencies(VexoApi vexo_hidapi_core_imports)
target_link_libraries(VexoApi PRIVATE ${VEXO_HIDAPI_CORE})

# VexoApi.dll, as the programs that use it name it.
set_target_properties(VexoApi PROPERTIES PREFIX "" SOVERSION "")
# hidapi.h: the one of the set-up step here, the package's own when installed.
target_include_directories(VexoApi SYSTEM PUBLIC
  $<BUILD_INTERFACE:${VEXO_HIDAPI_INCLUDE_DIRS}>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/hidapi>)
# VexoApi.pc names the package's own hidapi.h.
set(VEXO_PC_HIDAPI_REQUIRES "")
set(VEXO_PC_HIDAPI_CFLAGS " -I\${includedir}/hidapi")
# The build tree's names the set-up step's.
set(VEXO_PC_BUILD_HIDAPI_CFLAGS " -I${VEXO_HIDAPI_INCLUDE_DIRS}")

# The C exports of VexoApi.dll (Exports.cmake) as a module definition,
# without ordinals: callers bind by name. The link takes it, so that every
# name it lists is defined; the zip carries it with an import library for
# MSVC's linker made from it (the MinGW-w64 one, libVexoApi.dll.a, also
# holds the class).
set(VEXO_DEF "LIBRARY VexoApi.dll\nEXPORTS\n")
foreach(function IN LISTS VEXO_EXPORTED_C_NAMES)
  string(APPEND VEXO_DEF "  ${function}\n")
endforeach()
set(VEXO_DEF_FILE ${CMAKE_CURRENT_BINARY_DIR}/VexoApi.def)
file(WRITE ${VEXO_DEF_FILE} "${VEXO_DEF}")
target_sources(VexoApi PRIVATE ${VEXO_DEF_FILE})

find_program(VEXO_LLVM_DLLTOOL llvm-dlltool REQUIRED)
set(VEXO_MSVC_IMPORT_LIBRARY ${CMAKE_CURRENT_BINARY_DIR}/VexoApi.lib)
add_custom_command(OUTPUT ${VEXO_MSVC_IMPORT_LIBRARY}
  COMMAND ${VEXO_LLVM_DLLTOOL} -m i386:x86-64 -d ${VEXO_DEF_FILE} -l ${VEXO_MSVC_IMPORT_LIBRARY}
  DEPENDS ${VEXO_DEF_FILE}
  COMMENT "Making VexoApi.lib, the import library for MSVC's linker")
add_custom_target(vexo_msvc_import_library ALL DEPENDS ${VEXO_MSVC_IMPORT_LIBRARY})
install(FILES ${VEXO_DEF_FILE} ${VEXO_MSVC_IMPORT_LIBRARY} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
set_target_properties(VexoApi PROPERTIES
  VEXO_DEF_FILE ${VEXO_DEF_FILE}
  VEXO_MSVC_IMPORT_LIBRARY ${VEXO_MSVC_IMPORT_LIBRARY})
