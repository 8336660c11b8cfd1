# Everything the library exports, as its dynamic symbol table names it (C++
# names demangled): the platform's file keeps every other symbol local, and
# a test compares the built library's dynamic symbols with these lists
# (nothing missing, nothing beyond). A new export is added here.

# The C interface (vexo.h), by the release that brought each name: a minor
# release appends a list of its own (a node of its own in the version
# script, PlatformLinux.cmake; the end of the .def, PlatformWindows.cmake),
# never changing an earlier one.
set(VEXO_C_INTERFACE_2_0
  vexo_create vexo_destroy vexo_connect vexo_connect_path vexo_list_keypads
  vexo_get_device_status vexo_get_jack_status vexo_set_led_level vexo_set_led_jack_state
  vexo_load_code_table vexo_set_keypad_table vexo_set_serial_number vexo_write_default_to_flash
  vexo_reset_to_factory_default vexo_start_bsl
  vexo_last_error vexo_error_text vexo_version vexo_version_numbers vexo_set_output_sink)
# 2.1: the cause of a failure, and the serial number's room.
set(VEXO_C_INTERFACE_2_1 vexo_last_cause vexo_cause_text vexo_serial_number_capacity)
set(VEXO_C_INTERFACE ${VEXO_C_INTERFACE_2_0} ${VEXO_C_INTERFACE_2_1})

# The C names: the C interface, and hidapi's under hidapi's names.
set(VEXO_EXPORTED_C_NAMES_2_0 ${VEXO_C_INTERFACE_2_0} ${VEXO_HIDAPI_FUNCTIONS})
set(VEXO_EXPORTED_C_NAMES ${VEXO_EXPORTED_C_NAMES_2_0} ${VEXO_C_INTERFACE_2_1})

# The VexoApi class, by release as above.
set(VEXO_EXPORTED_CXX_NAMES_2_0
  "VexoApi::VexoApi()"
  "VexoApi::~VexoApi()"
  "VexoApi::InitialiseOvrinUSBDevice(int, int)"
  "VexoApi::InitialiseOvrinUSBDeviceAtPath(int, int, char const*)"
  "VexoApi::GetDeviceStatus(DEVICE_INFO*, int)"
  "VexoApi::GetJackStatus(int*, int)"
  "VexoApi::SetLedLevel(int, int)"
  "VexoApi::SetLedJackState(int, int, int, int)"
  "VexoApi::LoadCodeTable(char const*, int, int)"
  "VexoApi::SetKeypadTable(int, int)"
  "VexoApi::SetSerialNumber(char const*, int)"
  "VexoApi::WriteDefaultToFlash(int)"
  "VexoApi::ResetToFactoryDefault(int)"
  "VexoApi::StartBSL(int)"
  "VexoApi::RetrieveByteFromBuffer()"
  "VexoApi::GetErrorCode()"
  "VexoApi::GetErrorText(int)")
set(VEXO_EXPORTED_CXX_NAMES_2_1 "VexoApi::GetLastCause()" "VexoApi::ResetToFactoryDefaultConfirmed(int)"
  "VexoApi::HoldTurn(int)" "VexoApi::ReleaseTurn()")
set(VEXO_EXPORTED_CXX_NAMES ${VEXO_EXPORTED_CXX_NAMES_2_0} ${VEXO_EXPORTED_CXX_NAMES_2_1})

# One name a line, for the test.
list(JOIN VEXO_EXPORTED_C_NAMES "\n" vexo_c_lines)
list(JOIN VEXO_EXPORTED_CXX_NAMES "\n" vexo_cxx_lines)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/exports.txt "${vexo_c_lines}\n${vexo_cxx_lines}\n")
