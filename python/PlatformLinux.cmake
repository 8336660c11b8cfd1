# Debian's python3 reads /usr/lib/python3/dist-packages and, for
# /usr/local, /usr/local/lib/python3.X/dist-packages; another prefix needs
# PYTHONPATH. The tests run it too (tests/python).
find_program(VEXO_SYSTEM_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
set(python_dir lib/python3/dist-packages)
if(VEXO_SYSTEM_PYTHON3 AND NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  execute_process(COMMAND ${VEXO_SYSTEM_PYTHON3} -c "import sys; print('%d.%d' % sys.version_info[:2])"
    OUTPUT_VARIABLE python_version OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(python_dir lib/python${python_version}/dist-packages)
endif()
set(VEXO_PYTHON_INSTALL_DIR ${python_dir} CACHE STRING "Where the vexo package is installed, under the prefix")
set(VEXO_LIBRARY_FILE ${CMAKE_INSTALL_LIBDIR}/libVexoApi.so.${PROJECT_VERSION_MAJOR})
# The build's library, by its SONAME's name.
set(VEXO_BUILD_LIBRARY_FILE "$<TARGET_SONAME_FILE:VexoApi>")
