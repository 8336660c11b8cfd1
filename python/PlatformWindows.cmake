# The zip's python\vexo, beside its bin\.
set(VEXO_PYTHON_INSTALL_DIR python CACHE STRING "Where the vexo package is installed, under the prefix")
set(VEXO_LIBRARY_FILE ${CMAKE_INSTALL_BINDIR}/VexoApi.dll)
# The build's library.
set(VEXO_BUILD_LIBRARY_FILE "$<TARGET_FILE:VexoApi>")
