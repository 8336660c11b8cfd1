# Windows: state files mapped with CreateFileMapping and locked with
# LockFileEx. The library is the tests' vexo-hidapi.dll: VexoApi.dll,
# unrebuilt, imports hidapi from it when it lies in the place of the real one.
set_target_properties(vexosim PROPERTIES OUTPUT_NAME vexo-hidapi PREFIX "" SOVERSION "")

# The keypads' USB ports for callers that ask the configuration manager
# (ConfigManagerWindows.cpp), through the tests' cfgmgr32.dll beside the
# programs: it holds only forwarders to this library, which passes every
# other device on to the system's cfgmgr32.dll. Wine loads it instead of its
# own with WINEDLLOVERRIDES=cfgmgr32=n,b (scripts/windows-test).
target_sources(vexosim_objects PRIVATE ConfigManagerWindows.cpp)
add_library(vexosim_cfgmgr32 SHARED ConfigManagerForwarders.def)
set_target_properties(vexosim_cfgmgr32 PROPERTIES OUTPUT_NAME cfgmgr32 PREFIX "" LINKER_LANGUAGE C)
add_dependencies(vexosim vexosim_cfgmgr32)
