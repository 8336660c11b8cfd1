# Windows: state files mapped with CreateFileMapping and locked with
# LockFileEx. The library is the tests' hidapi.dll: VexoApi.dll, unrebuilt,
# imports hidapi from it when it lies in the place of the real one.
set_target_properties(vexosim PROPERTIES OUTPUT_NAME hidapi PREFIX "" SOVERSION "")
