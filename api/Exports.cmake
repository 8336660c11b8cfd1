# Everything the library exports, as its dynamic symbol table names it (C++
# names demangled): the platform's file keeps every other symbol local, and
# a test compares the built library's dynamic symbols with these lists
# (nothing missing, nothing beyond). A new export is added here.

# hidapi's C interface, under hidapi's names, and the library's output sink.
set(VEXO_EXPORTED_C_NAMES ${VEXO_HIDAPI_FUNCTIONS} vexo_set_output_sink)

# The VexoApi class.
set(VEXO_EXPORTED_CXX_NAMES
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

# One name a line, for the test.
list(JOIN VEXO_EXPORTED_C_NAMES "\n" vexo_c_lines)
list(JOIN VEXO_EXPORTED_CXX_NAMES "\n" vexo_cxx_lines)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/exports.txt "${vexo_c_lines}\n${vexo_cxx_lines}\n")
