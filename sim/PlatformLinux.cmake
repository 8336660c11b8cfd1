# Linux: state files mapped with mmap and locked with flock; the same keypad
# also as a USB gadget, for the kernel tests.
target_sources(vexosim_objects PRIVATE StateFilePosix.cpp)
add_subdirectory(gadget)
