#include "SettingsCapture.h"

#include <chrono>

#include "messages/AccessHint.h"
#include "console/Console.h"
#include "DeviceProbe.h"
#include "messages/FailureCause.h"
#include "StepWaits.h"
#include "common/TurnHold.h"

namespace vexo::downloader {

namespace {

constexpr auto kWaitAfterSwitch = std::chrono::milliseconds(1000);
constexpr const char* kRule = "========================================================================\r\n\r\n";

}  // namespace

void PrintDeviceInfo(const char* title, const DEVICE_INFO& record) {
    Print("%s", kRule);
    Print("%s", title);
    // The numbers print in hex without a prefix, so a value of 16 shows as 10.
    Print("leds for jack IN %x\r\n", static_cast<unsigned>(record.led_state_jack_in));
    Print("leds for jack OUT %x\r\n", static_cast<unsigned>(record.led_state_jack_out));
    Print("Led DIM for jack OUT %x\r\n", static_cast<unsigned>(record.dim_state_jack_out));
    Print("Led DIM for jack IN %x\r\n", static_cast<unsigned>(record.dim_state_jack_in));
    Print("Led Brightness %x\r\n", static_cast<unsigned>(record.led_level));
    Print("Keypad Table %x\r\n", static_cast<unsigned>(record.keypad_table));
    Print("Keycode values : \r\n");
    for (const std::uint8_t code : record.code_table) {
        Print(" %x ", static_cast<unsigned>(code));
    }
    Print("\r\n");
    Print("Version Number %s\r\n", record.version.c_str());
    Print("Serial Number %s\r\n", record.serial_number.c_str());
    Print("%s", kRule);
}

Capture CaptureSettingsAndStartBSL(const RunContext& run, const char* product_name, std::int32_t version_only,
                                   const MayStartLoader& mayStart) {
    // The object's destructor closes the connection and stops its worker on
    // every return below.
    VexoApi device;
    Capture capture;

    // A version-only run reads any keypad; the switch into the loader is a change.
    const KeypadUse use = version_only == 1 ? KeypadUse::Read : KeypadUse::Change;
    if (!run.keypad.Connect(device, vexo::kApplicationProductId, use)) {
        ReportCause("capturing the settings: connecting to the keypad", "it could not be opened");
        Print("Unable to connected to VID %x PID %x\r\n", unsigned{vexo::kVendorId},
              unsigned{vexo::kApplicationProductId});
        HintIfKeypadNotPermitted(vexo::kApplicationProductId);
        return capture;
    }
    Print("Connected to %s - VID %x PID %x\r\n", product_name, unsigned{vexo::kVendorId},
          unsigned{vexo::kApplicationProductId});

    const vexo::TurnHold captureTurn(device);
    DEVICE_INFO captured;
    if (const std::int32_t read = device.GetDeviceStatus(&captured, vexo::kCommandTimeoutMs); read == 0) {
        capture.settings = captured;
        PrintDeviceInfo("Device Information before firmware upgrade: \r\n", captured);
    } else {
        ReportLibraryCause("capturing the settings: GetDeviceStatus", read);
        Print("Unable to get the current version number\r\n");
    }

    if (version_only == 1) {
        capture.result = kCaptureVersionShown;
        return capture;
    }

    if (!mayStart(capture.settings ? &*capture.settings : nullptr)) {
        capture.result = kCaptureRefused;
        return capture;
    }
    Print("Please wait, starting BSL\r\n");
    if (const std::int32_t started = device.StartBSL(vexo::kCommandTimeoutMs); started != 0) {
        ReportLibraryCause("switching the keypad into its loader: StartBSL", started);
        Print("Unable to start BSL\r\n");
        return capture;
    }
    Print("Successfully started BSL\r\n");
    run.waits.ForLoader(kWaitAfterSwitch);
    capture.result = kCaptureBslStarted;
    return capture;
}

}  // namespace vexo::downloader
