# The Windows zip (cpack, or the target "package"): ZintalDownloaderUtility.exe,
# VexoApi.dll with its import library and header, vexo-hidapi.dll with hidapi.h,
# the compiler's runtime DLLs, a quick start with Windows line ends and the
# licences of what it carries. docs/building.md and the quick start list what
# the zip holds, and tests/windows/ZipListing.sh checks the zip against both.
install(FILES ${VEXO_HIDAPI_DLL} ${VEXO_RUNTIME_DLLS} DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${VEXO_HIDAPI_INCLUDE_DIR}/hidapi.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/hidapi)
configure_file(cmake/WindowsQuickStart.txt.in ${CMAKE_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_BINARY_DIR}/README.txt DESTINATION .)
file(GLOB vexo_hidapi_licences ${VEXO_HIDAPI_PREFIX}/share/doc/hidapi/*)
install(FILES ${vexo_hidapi_licences} DESTINATION licences/hidapi)
# The GCC runtime libraries (GPL 3 with the GCC Runtime Library Exception) and
# winpthreads, as Debian's MinGW-w64 packages state them.
install(FILES /usr/share/doc/gcc-mingw-w64-base/copyright DESTINATION licences/gcc-runtime)
install(FILES /usr/share/doc/mingw-w64-common/copyright DESTINATION licences/mingw-w64)
# nlohmann's JSON, compiled into the programs (the settings document).
install(FILES /usr/share/doc/nlohmann-json3-dev/copyright DESTINATION licences/nlohmann-json)

set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_PACKAGE_NAME Vexo)
set(CPACK_PACKAGE_VENDOR Vexo)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Vexo keypad library and firmware downloader for Windows")
set(CPACK_SYSTEM_NAME windows-x86_64)
set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME}")
include(CPack)
