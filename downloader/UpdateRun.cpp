#include "UpdateRun.h"

#include <sys/stat.h>

#include "Output.h"
#include "DeviceProbe.h"
#include "SettingsCapture.h"

namespace {

// Marks the record before the capture: a capture that read the settings
// replaces it, so another value afterwards means there are settings to restore.
constexpr std::uint8_t kNoSettingsMark = 0xFF;

bool FileExists(const char* name)
{
    struct stat status {};
    return name[0] != '\0' && stat(name, &status) == 0;
}

int ReportUpdateUnavailable()
{
    Print("The firmware update is not available in this build of ZintalDownloaderUtility; "
          "no device was touched. Use -p PRODUCT -v to read the device's settings.\r\n");
    return kExitFailure;
}

}  // namespace

int RunUpdate(const DownloaderOptions& options)
{
    if (options.version_only != 1) {
        return ReportUpdateUnavailable();
    }

    const std::uint32_t productId = ProbeDevice();
    if (productId == 0) {
        Print("Device not connected\r\n");
        return kExitFailure;
    }

    if (productId == kLoaderProductId) {
        Print("No previous firmware installed, BSL already started\r\n");
    } else {
        DEVICE_INFO settingsBefore;
        settingsBefore.keypad_table = kNoSettingsMark;
        // The application's identifier, whatever the probe reported.
        const int result = CaptureSettingsAndStartBSL(kApplicationProductId, options.product,
                                                      options.version_only, settingsBefore);
        if (result == kCaptureFailed) {
            Print("Unable to Initialise device and start BSL\r\n");
            return kExitFailure;
        }
        if (result == kCaptureVersionShown) {
            return kExitSuccess;
        }
    }

    // A version-only command line names no file; the device in its loader
    // stays there.
    if (!FileExists(options.file_name)) {
        Print("Filename does not exist\r\n");
        return kExitFailure;
    }
    return ReportUpdateUnavailable();
}
