# Cross-build for 64-bit Windows with Debian's MinGW-w64 toolchain, posix
# threads variant (std::thread). scripts/setup windows installs it, Wine to
# run what it builds, and hidapi's Windows backend into
# /usr/local/x86_64-w64-mingw32 (VEXO_WINDOWS_PREFIX there).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(DEFINED ENV{VEXO_WINDOWS_PREFIX})
  set(VEXO_WINDOWS_PREFIX "$ENV{VEXO_WINDOWS_PREFIX}" CACHE PATH "Where scripts/setup windows put hidapi's Windows backend")
else()
  set(VEXO_WINDOWS_PREFIX /usr/local/x86_64-w64-mingw32 CACHE PATH "Where scripts/setup windows put hidapi's Windows backend")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${VEXO_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Built programs (the sample firmware generator, test discovery) run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
