// hidapi's own functions inside the library. The build renames the archive's
// hid_* to vexo_hidapi_core_hid_* and keeps them local, so that the hid_*
// names the library exports are those of HidApiExports.cpp.
#pragma once

#include <cstddef>
#include <cwchar>

#include <hidapi.h>

extern "C" {

int vexo_hidapi_core_hid_init(void);
int vexo_hidapi_core_hid_exit(void);
hid_device_info* vexo_hidapi_core_hid_enumerate(unsigned short vendor_id, unsigned short product_id);
void vexo_hidapi_core_hid_free_enumeration(hid_device_info* devs);
hid_device* vexo_hidapi_core_hid_open(unsigned short vendor_id, unsigned short product_id,
                                      const wchar_t* serial_number);
hid_device* vexo_hidapi_core_hid_open_path(const char* path);
int vexo_hidapi_core_hid_write(hid_device* dev, const unsigned char* data, size_t length);
int vexo_hidapi_core_hid_read_timeout(hid_device* dev, unsigned char* data, size_t length, int milliseconds);
int vexo_hidapi_core_hid_read(hid_device* dev, unsigned char* data, size_t length);
int vexo_hidapi_core_hid_set_nonblocking(hid_device* dev, int nonblock);
int vexo_hidapi_core_hid_send_feature_report(hid_device* dev, const unsigned char* data, size_t length);
int vexo_hidapi_core_hid_get_feature_report(hid_device* dev, unsigned char* data, size_t length);
int vexo_hidapi_core_hid_get_input_report(hid_device* dev, unsigned char* data, size_t length);
void vexo_hidapi_core_hid_close(hid_device* dev);
int vexo_hidapi_core_hid_get_manufacturer_string(hid_device* dev, wchar_t* string, size_t maxlen);
int vexo_hidapi_core_hid_get_product_string(hid_device* dev, wchar_t* string, size_t maxlen);
int vexo_hidapi_core_hid_get_serial_number_string(hid_device* dev, wchar_t* string, size_t maxlen);
hid_device_info* vexo_hidapi_core_hid_get_device_info(hid_device* dev);
int vexo_hidapi_core_hid_get_indexed_string(hid_device* dev, int string_index, wchar_t* string, size_t maxlen);
const wchar_t* vexo_hidapi_core_hid_error(hid_device* dev);
const hid_api_version* vexo_hidapi_core_hid_version(void);
const char* vexo_hidapi_core_hid_version_str(void);

}  // extern "C"
