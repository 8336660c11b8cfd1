# The port the keypad list gives: the virtual keypad's port through the simulator's libudev answers.
set(VEXO_EXPECTED_PORT "1-1.1")
# The exported vexo_ names, each with its symbol version, against vexo.h.
add_test(NAME c_interface_exports
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/ExportsTest.sh linux ${vexo_header} $<TARGET_FILE:VexoApi>)
