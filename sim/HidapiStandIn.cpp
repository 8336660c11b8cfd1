// The virtual keypad as libVexoApi.so's hidapi: the library looks this
// function up when it is loaded (its weak reference), and with it its hid_*
// are this library's, for its own calls and for its callers. It takes this
// route in process (this library linked) and under LD_PRELOAD alike; the
// library is linked so that nothing else replaces its hidapi.
#include <cstring>

#pragma GCC visibility push(default)
#include <hidapi.h>
#pragma GCC visibility pop

#include "VexoSim.h"

namespace {

struct StandInFunction {
    const char* name;
    void* function;
};

template <class Function>
void* Address(Function* function) {
    return reinterpret_cast<void*>(function);
}

const StandInFunction kFunctions[] = {
    {"hid_init", Address(&hid_init)},
    {"hid_exit", Address(&hid_exit)},
    {"hid_enumerate", Address(&hid_enumerate)},
    {"hid_free_enumeration", Address(&hid_free_enumeration)},
    {"hid_open", Address(&hid_open)},
    {"hid_open_path", Address(&hid_open_path)},
    {"hid_write", Address(&hid_write)},
    {"hid_read_timeout", Address(&hid_read_timeout)},
    {"hid_read", Address(&hid_read)},
    {"hid_set_nonblocking", Address(&hid_set_nonblocking)},
    {"hid_send_feature_report", Address(&hid_send_feature_report)},
    {"hid_get_feature_report", Address(&hid_get_feature_report)},
    {"hid_get_input_report", Address(&hid_get_input_report)},
    {"hid_close", Address(&hid_close)},
    {"hid_get_manufacturer_string", Address(&hid_get_manufacturer_string)},
    {"hid_get_product_string", Address(&hid_get_product_string)},
    {"hid_get_serial_number_string", Address(&hid_get_serial_number_string)},
    {"hid_get_device_info", Address(&hid_get_device_info)},
    {"hid_get_indexed_string", Address(&hid_get_indexed_string)},
    {"hid_error", Address(&hid_error)},
    {"hid_version", Address(&hid_version)},
    {"hid_version_str", Address(&hid_version_str)},
};

}  // namespace

// This library's function of hidapi's name, or nullptr for a name it does
// not know.
extern "C" VEXOSIM_EXPORT void* vexo_hidapi_stand_in(const char* name) {
    for (const StandInFunction& entry : kFunctions)
        if (std::strcmp(name, entry.name) == 0) return entry.function;
    return nullptr;
}
