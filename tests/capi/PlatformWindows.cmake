# The port the keypad list gives: the virtual keypad's location path through
# the simulator's configuration-manager answers ('#' as the C escape \043,
# which the generated build files keep).
set(VEXO_EXPECTED_PORT "PCIROOT(0)\\043PCI(1400)\\043USBROOT(0)\\043USB(1)\\043USB(1)")
# VexoApi.dll's exports against vexo.h and its .def, VexoApi.lib against the
# .def, and a program built for the MSVC ABI that links against VexoApi.lib.
find_program(VEXO_LLVM_NM llvm-nm REQUIRED)
find_program(VEXO_CLANG clang REQUIRED)
find_program(VEXO_LLD_LINK lld-link REQUIRED)
add_test(NAME c_interface_exports
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/ExportsTest.sh windows ${vexo_header} $<TARGET_FILE:VexoApi>
          $<TARGET_PROPERTY:VexoApi,VEXO_DEF_FILE> $<TARGET_PROPERTY:VexoApi,VEXO_MSVC_IMPORT_LIBRARY>
          ${CMAKE_OBJDUMP} ${VEXO_LLVM_NM})
add_test(NAME c_interface_msvc_caller
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/msvc/MsvcCallerTest.sh $<TARGET_FILE_DIR:VexoApi>
          $<TARGET_PROPERTY:VexoApi,VEXO_MSVC_IMPORT_LIBRARY> ${PROJECT_SOURCE_DIR}/api/include
          ${PROJECT_BINARY_DIR}/api/include ${PROJECT_VERSION}
          ${VEXO_CLANG} ${VEXO_LLD_LINK} ${VEXO_LLVM_DLLTOOL})
set_tests_properties(c_interface_msvc_caller PROPERTIES TIMEOUT 120)

# A program that loads another hidapi.dll before VexoApi.dll: hidapi's own
# backend under that name, in a folder of its own as a language binding's.
# It takes the library at run time (after the other hidapi), so it links
# neither the library nor the virtual keypad.
set(other_hidapi ${CMAKE_CURRENT_BINARY_DIR}/other-hidapi/hidapi.dll)
add_custom_command(OUTPUT ${other_hidapi}
  COMMAND ${CMAKE_COMMAND} -E copy ${VEXO_HIDAPI_DLL} ${other_hidapi}
  DEPENDS ${VEXO_HIDAPI_DLL})
add_custom_target(vexo_other_hidapi DEPENDS ${other_hidapi})
add_executable(vexo_other_hidapi_first OtherHidapiFirst.c)
set_target_properties(vexo_other_hidapi_first PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON)
target_compile_options(vexo_other_hidapi_first PRIVATE -Wall -Wextra -Werror)
target_include_directories(vexo_other_hidapi_first PRIVATE $<TARGET_PROPERTY:VexoApi,INTERFACE_INCLUDE_DIRECTORIES>)
add_dependencies(vexo_other_hidapi_first vexo_other_hidapi VexoApi vexosim vexosim-ctl)
add_test(NAME c_interface_other_hidapi_first
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/OtherHidapiFirst.sh $<TARGET_FILE:vexosim-ctl>
          $<TARGET_FILE:vexo_other_hidapi_first> ${other_hidapi})
set_tests_properties(c_interface_other_hidapi_first PROPERTIES TIMEOUT 120)
