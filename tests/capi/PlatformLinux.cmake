# The port the keypad list gives: the virtual keypad's port through the simulator's libudev answers.
set(VEXO_EXPECTED_PORT "1-1.1")
# The exported vexo_ names, each with its symbol version, against vexo.h.
add_test(NAME c_interface_exports
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/ExportsTest.sh linux ${vexo_header} $<TARGET_FILE:VexoApi>)

# A program linked with the system's hidapi ahead of the library, using both
# from several threads: without a keypad over the hidapi the library embeds,
# and with the virtual keypad as the library's hidapi. The first runs with
# the dynamic linker's bindings shown (OwnHidapiBindings.sh).
# The system's hidapi by its file, which keeps its place first on the link
# line (an imported target's would go after the library).
pkg_check_modules(HIDAPI_HIDRAW_SYSTEM REQUIRED hidapi-hidraw)
add_executable(vexo_two_hidapis TwoHidapis.c)
target_link_libraries(vexo_two_hidapis PRIVATE ${HIDAPI_HIDRAW_SYSTEM_LINK_LIBRARIES} VexoApi Threads::Threads
  ${CMAKE_DL_LIBS})
add_executable(vexo_two_hidapis_keypad TwoHidapis.c)
target_compile_definitions(vexo_two_hidapis_keypad PRIVATE VEXO_TEST_WITH_KEYPAD)
target_link_libraries(vexo_two_hidapis_keypad PRIVATE ${HIDAPI_HIDRAW_SYSTEM_LINK_LIBRARIES} vexo_keypad_fixture
  Threads::Threads ${CMAKE_DL_LIBS})
foreach(program vexo_two_hidapis vexo_two_hidapis_keypad)
  set_target_properties(${program} PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS ON)
  target_compile_options(${program} PRIVATE -Wall -Wextra -Werror)
endforeach()
add_test(NAME c_interface_own_hidapi
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/OwnHidapiBindings.sh $<TARGET_FILE:VexoApi> $<TARGET_FILE:vexo_two_hidapis>)
add_test(NAME c_interface_own_hidapi_beside_virtual_keypad COMMAND vexo_two_hidapis_keypad)
set_tests_properties(c_interface_own_hidapi c_interface_own_hidapi_beside_virtual_keypad PROPERTIES TIMEOUT 120)
