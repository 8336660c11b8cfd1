# The Debian packages (cpack -G DEB, in a build configured with
# -DCMAKE_INSTALL_PREFIX=/usr), one per install component:
#   vexo      (Runtime)      the programs, the udev rule (reloaded and applied
#                            by the package's scripts), libVexoApi.so.2 and
#                            the manual pages;
#   vexo-dev  (Development)  VexoApi.h and vexo.h, the library's link, the
#                            CMake package and the pkg-config file;
#   python3-vexo (Python)    the vexo Python package over vexo.h, with its
#                            metadata; byte-compiled by its scripts.
# A further package is a further component: its install() rules name it, it
# joins CPACK_COMPONENTS_ALL and gets a CPACK_DEBIAN_<COMPONENT>_* block.
# The dependencies on other packages come from dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vexo)
set(CPACK_PACKAGE_VENDOR Vexo)
set(CPACK_PACKAGE_CONTACT "Vexo maintainers <maintainers@vexo.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "host software of the Vexo USB keypad")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Runtime Development Python)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The library's shlibs file, for packages that link it: a program built
# against this version runs on any later one of the same major version
# (the SONAME), as the ABI check keeps it.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# The programs' library is in the same package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_INSTALL_LIBDIR})

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME vexo)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
    "Library, firmware downloader and settings tool of the Vexo USB keypad\n\
libVexoApi.so talks to the keypad over hidapi (which it carries);\n\
ZintalDownloaderUtility updates its firmware through the MSP430's USB\n\
bootstrap loader, keeping its settings; vexo-settings shows and changes\n\
the settings. The udev rule gives the active seat's user access.")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/cmake/debian/postinst ${PROJECT_SOURCE_DIR}/cmake/debian/postrm
    ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME vexo-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
    "Development files of the Vexo keypad library\n\
The VexoApi header, the CMake package (find_package(VexoApi)) and the\n\
pkg-config file. hidapi's own hidapi.h, for the hid_* functions that the\n\
library exports, comes from libhidapi-dev.")
# pkgconf: pkg-config's implementation in both Debian 12 and 13 (13's
# pkg-config is only a transitional package to it).
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "vexo (= ${PROJECT_VERSION}), libhidapi-dev, pkgconf")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-vexo)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
set(CPACK_COMPONENT_PYTHON_DESCRIPTION
    "Python package of the Vexo keypad library\n\
The vexo package: the keypad's settings and commands from Python, in plain\n\
Python over the library's C interface (ctypes).")
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3, vexo (= ${PROJECT_VERSION})")
# Byte-compiled at install, cleaned at removal (py3compile, py3clean).
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/cmake/debian/python3-vexo/postinst ${PROJECT_SOURCE_DIR}/cmake/debian/python3-vexo/prerm)
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

# Each package's copyright and changelog, as Debian's policy asks.
string(TIMESTAMP VEXO_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
file(ARCHIVE_CREATE OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.gz PATHS ${PROJECT_BINARY_DIR}/debian/changelog
     FORMAT raw COMPRESSION GZip COMPRESSION_LEVEL 9)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/vexo COMPONENT Runtime)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/vexo-dev COMPONENT Development)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/python3-vexo COMPONENT Python)
install(FILES /usr/share/doc/libhidapi-dev/copyright RENAME hidapi.copyright
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/vexo COMPONENT Runtime)
# The library stays in the programs' package, as one package of the keypad.
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides RENAME vexo
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides COMPONENT Runtime)
include(CPack)
