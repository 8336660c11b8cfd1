// Drives parts of the downloader that its command line does not reach,
// for the process tests (run with the virtual keypad preloaded):
//   zintal-test-driver probe
//       ProbeDevice, then "result N\r\n".
//   zintal-test-driver capture VERSION_ONLY
//       CaptureSettingsAndStartBSL("ZINTAL", VERSION_ONLY) in a run of the
//       first attached keypad, then
//       "result N\r\n" and the settings it read, or, when it read none, a
//       record of the caller's as it was.
//   zintal-test-driver hid-strings PID
//       The manufacturer and product texts of vendor 0x2047 / PID, one a line,
//       as hidapi gives them (ASCII only); exit code 2 when they cannot be read.
#include <hidapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "update/DeviceProbe.h"
#include "console/Console.h"
#include "device/KeypadList.h"
#include "update/SettingsCapture.h"

namespace {

using namespace vexo::downloader;

bool Narrow(const wchar_t* wide, std::string& text) {
    text.clear();
    for (; *wide != L'\0'; ++wide) {
        if (*wide < 0x20 || *wide > 0x7E) {
            return false;
        }
        text.push_back(static_cast<char>(*wide));
    }
    return true;
}

int HidStrings(int productId) {
    hid_device* device = hid_open(vexo::kVendorId, static_cast<unsigned short>(productId), nullptr);
    if (device == nullptr) {
        hid_exit();
        return 2;
    }
    wchar_t manufacturer[260] = {};
    wchar_t product[260] = {};
    std::string manufacturerText;
    std::string productText;
    const bool read = hid_get_manufacturer_string(device, manufacturer, 260) == 0 &&
                      hid_get_product_string(device, product, 260) == 0 && Narrow(manufacturer, manufacturerText) &&
                      Narrow(product, productText);
    hid_close(device);
    hid_exit();
    if (!read) {
        return 2;
    }
    vexo::Print("%s\n%s\n", manufacturerText.c_str(), productText.c_str());
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "probe" && argc == 2) {
        vexo::Print("result %u\r\n", ProbeDevice());
        return 0;
    }
    if (mode == "capture" && argc == 3) {
        DEVICE_INFO record;
        record.keypad_table = 0xFF;
        record.version = "caller's version";
        record.serial_number = "caller's serial";
        const std::vector<vexo::Keypad> keypads = vexo::AttachedKeypads();
        const RunContext run(KeypadTarget(keypads.empty() ? std::string() : keypads.front().port), false);
        const Capture capture =
            CaptureSettingsAndStartBSL(run, "ZINTAL", std::atoi(argv[2]), [](const DEVICE_INFO*) { return true; });
        // The settings read, or the caller's record as it was.
        if (capture.settings) record = *capture.settings;
        vexo::Print("result %d\r\n", capture.result);
        PrintDeviceInfo("Caller's record: \r\n", record);
        return 0;
    }
    if (mode == "hid-strings" && argc == 3) {
        return HidStrings(std::atoi(argv[2]));
    }
    vexo::Print("usage: zintal-test-driver probe | capture VERSION_ONLY | hid-strings PID\r\n");
    return 1;
}
