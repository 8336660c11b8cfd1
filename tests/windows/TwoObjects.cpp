// Two VexoApi objects and a device of the caller's own on one keypad over
// hidapi's real Windows backend (scripts/windows-gadget-test): after the
// first object's end, whose close asks for hid_exit, the second object
// still reads the keypad's settings and the caller's device still gives its
// product text. Its own lines go to standard error, the library's to
// standard output; exit code 0 when everything was read.
#include <hidapi.h>

#include <cstdio>
#include <memory>

#include "VexoApi.h"

namespace {

constexpr int kVendorId = 0x2047;
constexpr int kProductId = 0x09BF;
constexpr int kReads = 3;

int Fail(const char* what) {
    std::fprintf(stderr, "two-objects: %s\n", what);
    return 1;
}

}  // namespace

int main() {
    auto first = std::make_unique<VexoApi>();
    VexoApi second;
    if (!first->InitialiseOvrinUSBDevice(kVendorId, kProductId) ||
        !second.InitialiseOvrinUSBDevice(kVendorId, kProductId))
        return Fail("cannot connect both objects");
    hid_device* own = hid_open(kVendorId, kProductId, nullptr);
    if (own == nullptr) return Fail("cannot open the keypad beside the objects");
    first.reset();
    for (int i = 0; i < kReads; ++i) {
        DEVICE_INFO info;
        if (second.GetDeviceStatus(&info, 2000) != VexoApi::SUCCESS) {
            hid_close(own);
            return Fail("the second object cannot read the settings after the first one's end");
        }
        std::fprintf(stderr, "two-objects: read %d: serial number %s\n", i + 1, info.serial_number.c_str());
    }
    wchar_t product[128] = {};
    const int productRead = hid_get_product_string(own, product, 128);
    hid_close(own);
    if (productRead != 0) return Fail("the caller's device gives no product text after the first object's end");
    std::fprintf(stderr, "two-objects: the caller's device: %ls\n", product);
    return 0;
}
