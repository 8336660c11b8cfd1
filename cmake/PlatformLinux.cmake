# Linux: hidapi's hidraw backend from Debian's libhidapi-dev, linked into
# VexoApi (api/PlatformLinux.cmake); nlohmann's JSON for the settings
# document; the udev rule; the whole test suite, the fuzz targets and the
# benchmarks.
pkg_check_modules(HIDAPI_HIDRAW REQUIRED hidapi-hidraw)
set(VEXO_HIDAPI_INCLUDE_DIRS ${HIDAPI_HIDRAW_INCLUDE_DIRS})
find_package(nlohmann_json 3 REQUIRED)

# The benchmarks follow the tests: Google Benchmark comes with the tests'
# packages (scripts/setup test).
option(VEXO_BUILD_BENCHMARKS "Build the benchmarks" ${VEXO_BUILD_TESTS})
# libudev for a device's USB port (api/device/UsbPortLinux.cpp).
pkg_check_modules(VEXO_LIBUDEV REQUIRED IMPORTED_TARGET GLOBAL libudev)
set(VEXO_USB_PORT_LIBRARIES PkgConfig::VEXO_LIBUDEV)
set(VEXO_KNOWN_FOLDER_LIBRARIES "")

# Installs a manual page gzipped, as Debian keeps them, in the folder of its
# section (its file name's extension) and the given install component.
function(vexo_install_manual_page page component)
  get_filename_component(name ${page} NAME)
  get_filename_component(section ${page} LAST_EXT)
  string(SUBSTRING ${section} 1 -1 section)
  set(compressed ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
  add_custom_command(OUTPUT ${compressed} COMMAND sh -c "gzip -9nc '${page}' > '${compressed}'" DEPENDS ${page}
                     COMMENT "Compressing the manual page ${name}" VERBATIM)
  add_custom_target(manual_page_${name} ALL DEPENDS ${compressed})
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
endfunction()

macro(vexo_platform_parts)
  # The manual pages; the programs' name the udev rule where this prefix's
  # install puts it.
  set(VEXO_UDEV_RULE ${CMAKE_INSTALL_PREFIX}/${VEXO_UDEV_RULES_DIR}/70-vexo-keypad.rules)
  configure_file(downloader/ZintalDownloaderUtility.1.in downloader/ZintalDownloaderUtility.1 @ONLY)
  vexo_install_manual_page(${CMAKE_BINARY_DIR}/downloader/ZintalDownloaderUtility.1 Runtime)
  configure_file(settings/vexo-settings.1.in settings/vexo-settings.1 @ONLY)
  vexo_install_manual_page(${CMAKE_BINARY_DIR}/settings/vexo-settings.1 Runtime)
  # The C interface's, with the development files.
  configure_file(api/vexo.3.in api/vexo.3 @ONLY)
  vexo_install_manual_page(${CMAKE_BINARY_DIR}/api/vexo.3 Development)

  # Programs find a library newly installed into the system's prefix only once
  # the dynamic linker's cache knows it: root's direct install into /usr or
  # /usr/local refreshes the cache. A staged install (DESTDIR) leaves that to the
  # package's own scripts; other prefixes are not in the linker's path.
  install(CODE [[
    execute_process(COMMAND id -u OUTPUT_VARIABLE vexo_uid OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(CMAKE_INSTALL_PREFIX MATCHES "^/usr(/local)?/?$" AND "$ENV{DESTDIR}" STREQUAL "" AND vexo_uid STREQUAL "0")
      find_program(VEXO_LDCONFIG ldconfig PATHS /usr/sbin /sbin REQUIRED)
      message(STATUS "Refreshing the dynamic linker's cache: ${VEXO_LDCONFIG}")
      execute_process(COMMAND ${VEXO_LDCONFIG} COMMAND_ERROR_IS_FATAL ANY)
    endif()
  ]])

  include(cmake/DebianPackages.cmake)
endmacro()

# The whole test suite, the udev rule and the fuzz targets.
set(VEXO_TESTS_FOLDER tests)
set(VEXO_UDEV_RULE_FOLDER udev)
set(VEXO_FUZZ_FOLDER fuzz)
