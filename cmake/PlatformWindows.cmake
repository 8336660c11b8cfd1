# Windows, cross-built with MinGW-w64 (cmake/mingw-w64-x86_64.cmake):
# hidapi's Windows backend as a DLL of its own, vexo-hidapi.dll, built by
# scripts/setup windows from Debian's hidapi source package; VexoApi.dll
# imports hidapi from it (api/PlatformWindows.cmake), so that a hidapi.dll
# that the process loaded before (a language binding's) is never the
# library's, and the tests put the virtual keypad in its place. The programs and DLLs of a build share one folder, bin/, with the
# compiler's runtime DLLs, as they do in the package.
find_path(VEXO_HIDAPI_INCLUDE_DIR hidapi.h PATH_SUFFIXES hidapi REQUIRED)
find_file(VEXO_HIDAPI_DLL vexo-hidapi.dll PATHS ${VEXO_WINDOWS_PREFIX}/bin NO_DEFAULT_PATH REQUIRED)
get_filename_component(VEXO_HIDAPI_PREFIX "${VEXO_HIDAPI_DLL}" DIRECTORY)
get_filename_component(VEXO_HIDAPI_PREFIX "${VEXO_HIDAPI_PREFIX}" DIRECTORY)
set(VEXO_HIDAPI_INCLUDE_DIRS ${VEXO_HIDAPI_INCLUDE_DIR})

# nlohmann's JSON (the settings document) is headers only: Debian's copy of
# the build machine, outside the MinGW-w64 root, taken into the build so that
# no other header of the build machine is on the include path.
find_path(VEXO_NLOHMANN_JSON_INCLUDE_DIR nlohmann/json.hpp NO_CMAKE_FIND_ROOT_PATH REQUIRED)
file(COPY ${VEXO_NLOHMANN_JSON_INCLUDE_DIR}/nlohmann DESTINATION ${CMAKE_BINARY_DIR}/nlohmann-json)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/nlohmann-json)
set(VEXO_BUILD_BENCHMARKS OFF)
# The known folders (common/backup/BackupDirectoryWindows.cpp).
set(VEXO_USB_PORT_LIBRARIES "")
set(VEXO_KNOWN_FOLDER_LIBRARIES shell32 ole32)

# MinGW-w64's own printf, which knows the C99 formats (%zu), and the POSIX
# localtime_r of its time.h.
add_compile_definitions(__USE_MINGW_ANSI_STDIO=1 _POSIX_THREAD_SAFE_FUNCTIONS=200112L)
# Its format checks, to match: the C99 printf family, not Microsoft's.
add_compile_definitions(VEXO_PRINTF_FAMILY=gnu_printf)
# MinGW-w64's GCC 12 inlines std::vector inserts and std::string copies of
# a few bytes into memcpy calls that it then misjudges (GCC bugs 105329,
# 105651); the Linux build checks the same code with these warnings on.
add_compile_options(-Wno-array-bounds -Wno-stringop-overread -Wno-restrict)

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# The C++ runtime is shared by VexoApi.dll and its callers (DEVICE_INFO holds
# std::string), so it is the compiler's DLLs, not a static copy in each.
set(VEXO_RUNTIME_DLLS "")
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    message(FATAL_ERROR "The compiler's runtime DLL ${dll} is missing: run scripts/setup windows")
  endif()
  # Debian's copies carry their debugging information: 30 MB instead of 3.
  file(MAKE_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
  execute_process(COMMAND ${CMAKE_STRIP} --strip-unneeded -o ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${dll} ${path}
    RESULT_VARIABLE stripped)
  if(NOT stripped EQUAL 0)
    message(FATAL_ERROR "Cannot copy the compiler's runtime DLL ${path}")
  endif()
  list(APPEND VEXO_RUNTIME_DLLS ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${dll})
endforeach()

macro(vexo_platform_parts)
  include(cmake/WindowsResources.cmake)
  vexo_windows_resources(VexoApi "Vexo keypad library")
  vexo_windows_resources(ZintalDownloaderUtility "Vexo keypad firmware downloader")
  vexo_windows_resources(vexo-settings "Vexo keypad settings")
  include(cmake/WindowsPackage.cmake)
endmacro()

# The tests of this build, run under Wine; no udev rule and no fuzz targets.
set(VEXO_TESTS_FOLDER tests/windows)
set(VEXO_UDEV_RULE_FOLDER "")
set(VEXO_FUZZ_FOLDER "")
