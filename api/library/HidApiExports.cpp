// hidapi's C interface as the library exports it, for its own workers and for
// its callers.
//
// hidapi keeps one process-wide error string, which hid_init, hid_exit,
// hid_enumerate, hid_open and hid_open_path free and replace, and which
// hid_error(NULL) hands out. The string getters and hid_get_device_info look
// the device up through udev on first use and record that lookup's failures in
// the same string. Those calls therefore take one process-wide lock, and
// hid_error(NULL) hands each thread a copy of its own, valid until that thread
// calls hid_error(NULL) again. Every other call works on one handle and is
// passed on unlocked.
//
// hid_open_path refuses, before hidapi sees it, a path that hidapi's backend
// cannot take without crashing (OpenPathCheck.h); hid_error(NULL) then gives
// the refusal until the next process-wide call.
//
// hidapi's lifetime is owned here (HidapiLifetime.h): while any device opened
// through these functions (a VexoApi object's or a caller's) is open,
// hid_exit is put off until the last of them closes; with nothing open it is
// hidapi's own at once.
//
// The library's own calls reach these functions, never another object's
// hid_* (it is linked with -Bsymbolic-functions), and these reach the hidapi
// the library embeds, unless a test put in a stand-in (HidapiStandIn.h):
// then each function is the stand-in's, as if it alone were hidapi.
#include <mutex>
#include <optional>
#include <string>

#pragma GCC visibility push(default)
#include <hidapi.h>
#pragma GCC visibility pop

#include "HidapiCore.h"
#include "HidapiLifetime.h"
#include "HidapiStandIn.h"
#include "OpenPathCheck.h"

namespace {

std::mutex& ProcessStateLock() {
    static std::mutex lock;
    return lock;
}

// The exports' own error, which stands in for hidapi's until the next
// process-wide call; under the lock.
std::optional<std::wstring>& OwnError() {
    static std::optional<std::wstring> error;
    return error;
}

template <class Call>
auto Serialised(Call&& call) {
    std::lock_guard<std::mutex> lock(ProcessStateLock());
    OwnError().reset();
    return call();
}

// Under ProcessStateLock.
vexo::HidapiLifetime& Lifetime() {
    static vexo::HidapiLifetime lifetime;
    return lifetime;
}

// Under ProcessStateLock: counts a device that an open gave.
hid_device* Counted(hid_device* device) {
    if (device != nullptr) Lifetime().Opened();
    return device;
}

}  // namespace

#define VEXO_STAND_IN(name, ...) \
    if (const vexo::HidapiFunctions* standIn = vexo::HidapiStandIn()) return standIn->name(__VA_ARGS__)

extern "C" {

int hid_init(void) {
    VEXO_STAND_IN(hid_init);
    return Serialised([] {
        Lifetime().Initialised();
        return vexo_hidapi_core_hid_init();
    });
}

int hid_exit(void) {
    VEXO_STAND_IN(hid_exit);
    return Serialised([] { return Lifetime().ExitAsked() ? vexo_hidapi_core_hid_exit() : 0; });
}

hid_device_info* hid_enumerate(unsigned short vendor_id, unsigned short product_id) {
    VEXO_STAND_IN(hid_enumerate, vendor_id, product_id);
    return Serialised([&] { return vexo_hidapi_core_hid_enumerate(vendor_id, product_id); });
}

void hid_free_enumeration(hid_device_info* devs) {
    VEXO_STAND_IN(hid_free_enumeration, devs);
    vexo_hidapi_core_hid_free_enumeration(devs);
}

hid_device* hid_open(unsigned short vendor_id, unsigned short product_id, const wchar_t* serial_number) {
    VEXO_STAND_IN(hid_open, vendor_id, product_id, serial_number);
    return Serialised([&] { return Counted(vexo_hidapi_core_hid_open(vendor_id, product_id, serial_number)); });
}

hid_device* hid_open_path(const char* path) {
    VEXO_STAND_IN(hid_open_path, path);
    return Serialised([&]() -> hid_device* {
        std::wstring refusal = vexo::OpenPathRefusal(path);
        if (refusal.empty()) return Counted(vexo_hidapi_core_hid_open_path(path));
        OwnError() = std::move(refusal);
        return nullptr;
    });
}

int hid_write(hid_device* dev, const unsigned char* data, size_t length) {
    VEXO_STAND_IN(hid_write, dev, data, length);
    return vexo_hidapi_core_hid_write(dev, data, length);
}

int hid_read_timeout(hid_device* dev, unsigned char* data, size_t length, int milliseconds) {
    VEXO_STAND_IN(hid_read_timeout, dev, data, length, milliseconds);
    return vexo_hidapi_core_hid_read_timeout(dev, data, length, milliseconds);
}

int hid_read(hid_device* dev, unsigned char* data, size_t length) {
    VEXO_STAND_IN(hid_read, dev, data, length);
    return vexo_hidapi_core_hid_read(dev, data, length);
}

int hid_set_nonblocking(hid_device* dev, int nonblock) {
    VEXO_STAND_IN(hid_set_nonblocking, dev, nonblock);
    return vexo_hidapi_core_hid_set_nonblocking(dev, nonblock);
}

int hid_send_feature_report(hid_device* dev, const unsigned char* data, size_t length) {
    VEXO_STAND_IN(hid_send_feature_report, dev, data, length);
    return vexo_hidapi_core_hid_send_feature_report(dev, data, length);
}

int hid_get_feature_report(hid_device* dev, unsigned char* data, size_t length) {
    VEXO_STAND_IN(hid_get_feature_report, dev, data, length);
    return vexo_hidapi_core_hid_get_feature_report(dev, data, length);
}

int hid_get_input_report(hid_device* dev, unsigned char* data, size_t length) {
    VEXO_STAND_IN(hid_get_input_report, dev, data, length);
    return vexo_hidapi_core_hid_get_input_report(dev, data, length);
}

void hid_close(hid_device* dev) {
    VEXO_STAND_IN(hid_close, dev);
    if (dev == nullptr) return;
    vexo_hidapi_core_hid_close(dev);
    // Not itself a process-wide call, unless it ends a hid_exit put off.
    std::lock_guard<std::mutex> lock(ProcessStateLock());
    if (!Lifetime().Closed()) return;
    OwnError().reset();
    vexo_hidapi_core_hid_exit();
}

int hid_get_manufacturer_string(hid_device* dev, wchar_t* string, size_t maxlen) {
    VEXO_STAND_IN(hid_get_manufacturer_string, dev, string, maxlen);
    return Serialised([&] { return vexo_hidapi_core_hid_get_manufacturer_string(dev, string, maxlen); });
}

int hid_get_product_string(hid_device* dev, wchar_t* string, size_t maxlen) {
    VEXO_STAND_IN(hid_get_product_string, dev, string, maxlen);
    return Serialised([&] { return vexo_hidapi_core_hid_get_product_string(dev, string, maxlen); });
}

int hid_get_serial_number_string(hid_device* dev, wchar_t* string, size_t maxlen) {
    VEXO_STAND_IN(hid_get_serial_number_string, dev, string, maxlen);
    return Serialised([&] { return vexo_hidapi_core_hid_get_serial_number_string(dev, string, maxlen); });
}

hid_device_info* hid_get_device_info(hid_device* dev) {
    VEXO_STAND_IN(hid_get_device_info, dev);
    return Serialised([&] { return vexo_hidapi_core_hid_get_device_info(dev); });
}

int hid_get_indexed_string(hid_device* dev, int string_index, wchar_t* string, size_t maxlen) {
    VEXO_STAND_IN(hid_get_indexed_string, dev, string_index, string, maxlen);
    return vexo_hidapi_core_hid_get_indexed_string(dev, string_index, string, maxlen);
}

const wchar_t* hid_error(hid_device* dev) {
    VEXO_STAND_IN(hid_error, dev);
    if (dev != nullptr) return vexo_hidapi_core_hid_error(dev);
    thread_local std::wstring copy;
    // The text stays valid until this thread's next hid_error(NULL), as documented.
    std::lock_guard<std::mutex> lock(ProcessStateLock());
    copy = OwnError() ? *OwnError() : vexo_hidapi_core_hid_error(nullptr);
    return copy.c_str();  // NOLINT(clang-analyzer-cplusplus.InnerPointer)
}

const hid_api_version* hid_version(void) {
    VEXO_STAND_IN(hid_version);
    return vexo_hidapi_core_hid_version();
}

const char* hid_version_str(void) {
    VEXO_STAND_IN(hid_version_str);
    return vexo_hidapi_core_hid_version_str();
}

}  // extern "C"
