# Linux: state files mapped with mmap and locked with an open file description lock; the same keypad
# also as a USB gadget, for the kernel tests.
# The keypads' USB ports for callers that ask libudev (Udev.cpp) and their
# hidraw events for those that listen (UdevMonitor.cpp); the real libudev,
# reached with dlsym, answers for every other device.
target_sources(vexosim_objects PRIVATE Udev.cpp UdevMonitor.cpp)
target_link_libraries(vexosim_objects PUBLIC ${CMAKE_DL_LIBS})
add_subdirectory(gadget)
# libVexoApi.so's hidapi for the tests (HidapiStandIn.cpp): the functions it
# hands out are its own (-Bsymbolic-functions), whatever is loaded before it.
target_sources(vexosim_objects PRIVATE HidapiStandIn.cpp)
target_link_options(vexosim PRIVATE "LINKER:-Bsymbolic-functions")
