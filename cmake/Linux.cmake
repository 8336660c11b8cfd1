# Linux: hidapi's hidraw backend from Debian's libhidapi-dev, linked into
# VexoApi (api/HidapiCoreLinux.cmake); the udev rule; the whole test suite,
# the fuzz targets and the benchmarks.
pkg_check_modules(HIDAPI_HIDRAW REQUIRED hidapi-hidraw)
set(VEXO_HIDAPI_INCLUDE_DIRS ${HIDAPI_HIDRAW_INCLUDE_DIRS})

option(VEXO_BUILD_BENCHMARKS "Build the benchmarks" ON)

macro(vexo_platform_parts)
  add_subdirectory(udev)
  if(VEXO_BUILD_TESTS)
    enable_testing()
    add_subdirectory(tests)
  endif()
  if(VEXO_BUILD_TESTS OR VEXO_BUILD_FUZZERS)
    add_subdirectory(fuzz)
  endif()
  if(VEXO_BUILD_BENCHMARKS)
    add_subdirectory(bench)
  endif()
endmacro()
