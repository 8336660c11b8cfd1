#include "UpdateRun.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "AccessHint.h"
#include "CommandWord.h"
#include "KeypadList.h"
#include "KeypadTarget.h"
#include "KeypadListing.h"
#include "DeviceProbe.h"
#include "FailureCause.h"
#include "FirmwareCheck.h"
#include "FirmwareTransfer.h"
#include "TurnHold.h"
#include "LoaderGuard.h"
#include "Console.h"
#include "SettingsCapture.h"
#include "SettingsBackup.h"
#include "SettingsRestore.h"
#include "StepWaits.h"
#include "StandardOutput.h"
#include "WideText.h"

namespace vexo::downloader {

namespace {

constexpr std::chrono::milliseconds kWaitBeforeFirstAttempt{3000};
constexpr std::chrono::milliseconds kWaitBeforeNextAttempt{500};
constexpr std::chrono::milliseconds kWaitForRestart{5000};

// The wait after the switch into the loader that the command line sets.
void WaitForLoaderAfterSwitch(std::int32_t seconds) { WaitForLoader(std::chrono::seconds(seconds)); }

// A count that allows no attempt would switch the keypad into its loader
// for nothing, and its settings would be lost by the next run. The limits
// of the command line raise a negative count to 0.
bool CheckAttemptsAllowed(std::int32_t retryCount) {
    if (retryCount > 0) return true;
    Print(
        "A retry count of 0 allows no download attempt; nothing was changed on the device. Give -r 1 or more "
        "(the default is 2).\r\n");
    return false;
}

// Between failed attempts: bring a keypad that runs its application back
// into its loader, then report where it is.
void RecoverBetweenAttempts(const KeypadTarget& target, const DownloaderOptions& options) {
    const std::uint32_t productId = ProbeDevice(target.port());
    if (productId == 0) Print("Device not connected\r\n");
    if (productId != vexo::kLoaderProductId) {
        if (CaptureSettingsAndStartBSL(target, options.product, options.version_only).result == kCaptureFailed)
            Print("Unable to Initialise device and start BSL\r\n");
    }
    WaitForLoaderAfterSwitch(options.delay_seconds);
    Print(ProbeDevice(target.port()) == vexo::kLoaderProductId ? "BSL already started\r\n" : "BSL not started\r\n");
    WaitForLoader(kWaitBeforeNextAttempt);
}

// Up to retry_count attempts; true when one of them wrote and verified the image.
bool AttemptDownloads(const KeypadTarget& target, const DownloaderOptions& options, const vexo::titxt::Image& image) {
    for (std::int32_t attemptsLeft = options.retry_count; attemptsLeft > 0;) {
        --attemptsLeft;
        if (DownloadFirmware(options.file_name, image) == 1) return true;
        Print("Failed to Download firmware, trying again retry count: %d\r\n", attemptsLeft);
        RecoverBetweenAttempts(target, options);
    }
    return false;
}

// Reconnects to the restarted keypad, reports what it runs and writes the
// recorded settings back.
int ReportAndRestore(const KeypadTarget& target, const DEVICE_INFO& settingsBefore, bool restoreNeeded,
                     DEVICE_INFO& settingsAfter, KeypadReadings& readings) {
    WaitForApplication(kWaitForRestart);
    VexoApi keypad;
    if (!target.Connect(keypad, vexo::kApplicationProductId, KeypadUse::Change)) {
        ReportCause("reconnecting to the restarted keypad", "it could not be opened");
        HintIfKeypadNotPermitted(vexo::kApplicationProductId);
        return kDownloaderFailed;
    }
    const vexo::TurnHold restoreTurn(keypad);
    if (const std::int32_t read = keypad.GetDeviceStatus(&settingsAfter, vexo::kCommandTimeoutMs); read != 0) {
        ReportLibraryCause("reading the restarted keypad's settings: GetDeviceStatus", read);
        Print("Device may not have started, please re-load firmware again.\r\n");
        return kDownloaderFailed;
    }
    readings.after = ReadingOf(settingsAfter);
    PrintDeviceInfo("Device Information after firmware upgrade: \r\n", settingsAfter);
    if (restoreNeeded) {
        Print("Restore all the values back \r\n");
        RestoreSettings(keypad, settingsBefore);
    } else {
        Print("Previous firmware was not installed, only defaults values are used\r\n");
    }
    Print("Read device info after restoring the values\r\n");
    if (const std::int32_t read = keypad.GetDeviceStatus(&settingsAfter, vexo::kCommandTimeoutMs); read != 0) {
        ReportLibraryCause("reading the settings after the restore: GetDeviceStatus", read);
        Print("Unable to get device info after restoring values\r\n");
    } else {
        readings.after = ReadingOf(settingsAfter);
        PrintDeviceInfo("Device Information after values restored: \r\n", settingsAfter);
    }
    return kDownloaderSucceeded;
}

bool AnyPortUnknown(const std::vector<vexo::Keypad>& keypads) {
    return std::any_of(keypads.begin(), keypads.end(), [](const vexo::Keypad& k) { return k.port.empty(); });
}

// The keypad of the run: the one the choice names, else the first attached
// (its port unknown when there is none: the probe then says so).
std::optional<KeypadTarget> ChooseTarget(const vexo::KeypadChoice& choice) {
    std::vector<vexo::Keypad> keypads = vexo::AttachedKeypads();
    if (choice.byDefault()) return KeypadTarget(keypads.empty() ? std::string() : keypads.front().port);
    if (!choice.serialNumber.empty()) ReadIdentitiesQuietly(keypads);
    if (const std::optional<vexo::Keypad> chosen = vexo::ChooseKeypad(keypads, choice)) {
        if (!chosen->port.empty()) return KeypadTarget(chosen->port);
        // A run keeps to its keypad by its port; without one, its next open
        // might reach another keypad.
        Print(
            "The USB port of the keypad with the serial number %s cannot be read, so this run could not keep to "
            "it; nothing was changed\r\n",
            choice.serialNumber.c_str());
        return std::nullopt;
    }
    if (!choice.port.empty() && AnyPortUnknown(keypads))
        Print(
            "The USB ports of the attached keypads cannot be read, so none can be chosen by its port; nothing was "
            "changed\r\n");
    else if (choice.port.empty())
        Print("No keypad with the serial number %s is attached (ZintalDownloaderUtility --list shows them)\r\n",
              choice.serialNumber.c_str());
    else
        Print("No keypad is attached on USB port %s (ZintalDownloaderUtility --list shows them)\r\n",
              choice.port.c_str());
    return std::nullopt;
}

// After a run that may have cost the keypad its settings: where this
// keypad's newest backup of them is, and how to write it back. For a person
// at a terminal only: into a pipe or a file the output stays the one that
// scripts read.
void NameNewestBackup(const BackupKeypad& keypad) {
    if (!StandardOutputIsTerminal()) return;
    const std::string backup = NewestBackup(keypad);
    if (backup.empty()) return;
    const std::string name = vexo::FileNameText(backup.c_str());
    // By its port vexo-settings finds the backup itself; without one, the file.
    const std::string command = keypad.port.empty()
                                    ? "vexo-settings import " + CommandWord(name)
                                    : "vexo-settings --port " + CommandWord(keypad.port) + " import-backup";
    Print("The newest backup of the keypad's settings is %s; to write it back: %s\r\n", name.c_str(), command.c_str());
}

// The image to write once the keypad is in its loader: the one checked before
// the switch, whatever became of its file since; a run that checked none
// (version-only, the keypad found in its loader) looks at the file now.
std::optional<vexo::titxt::Image> ImageToWrite(const DownloaderOptions& options,
                                               std::optional<vexo::titxt::Image> checked) {
    if (checked) return checked;
    if (!FirmwareFileExists(options.file_name)) {
        Print("Filename does not exist\r\n");
        return std::nullopt;
    }
    return CheckFirmwareFile(options.file_name);
}

// From the keypad in its loader on: the download and, after it, the restore
// of the settings captured before (when restoreNeeded).
int DownloadAndRestore(const KeypadTarget& target, const DownloaderOptions& options,
                       std::optional<vexo::titxt::Image> checked, const DEVICE_INFO& settingsBefore, bool restoreNeeded,
                       KeypadReadings& readings) {
    const std::optional<vexo::titxt::Image> image = ImageToWrite(options, std::move(checked));
    if (!image) return kDownloaderFailed;
    WaitForLoader(kWaitBeforeFirstAttempt);

    DEVICE_INFO settingsAfter;
    if (!AttemptDownloads(target, options, *image)) {
        Print("ERROR: Unable to load firmware.....\r\n");
        return kDownloaderFailed;
    }
    return ReportAndRestore(target, settingsBefore, restoreNeeded, settingsAfter, readings);
}

}  // namespace

bool UpdateMayStart(const DownloaderOptions& options, std::optional<vexo::titxt::Image>& image) {
    // A file that cannot be used is refused before the keypad leaves its
    // application, so a mistyped name never costs its settings.
    if (options.version_only == 1) return true;
    image = CheckFirmwareFile(options.file_name);
    return image && CheckAttemptsAllowed(options.retry_count);
}

int RunUpdate(const DownloaderOptions& options, const vexo::KeypadChoice& choice, KeypadReadings& readings) {
    std::optional<vexo::titxt::Image> image;
    if (!UpdateMayStart(options, image)) return kDownloaderFailed;

    const std::optional<KeypadTarget> target = ChooseTarget(choice);
    if (!target) return kDownloaderFailed;
    readings.port = target->port();
    target->BindLoaderLayer();
    target->BindWatches();

    const std::uint32_t productId = ProbeDevice(target->port());
    if (productId == 0) {
        Print("Device not connected\r\n");
        return kDownloaderFailed;
    }
    if (options.version_only != 1 && !MayChangeKeypad(target->port())) return kDownloaderFailed;

    DEVICE_INFO settingsBefore;
    bool restoreNeeded = false;
    if (productId == vexo::kLoaderProductId) {
        Print("No previous firmware installed, BSL already started\r\n");
    } else {
        const Capture capture = CaptureSettingsAndStartBSL(*target, options.product, options.version_only);
        if (capture.result == kCaptureFailed) {
            Print("Unable to Initialise device and start BSL\r\n");
            return kDownloaderFailed;
        }
        if (capture.settings) readings.before = ReadingOf(*capture.settings);
        if (capture.result == kCaptureVersionShown) return kDownloaderSucceeded;
        // Known from the read itself, not from a keypad table of 255 left
        // in the record as a sentinel: a keypad that really reports 255
        // gets its other settings back too (the table itself, above 2, is
        // refused by SetKeypadTable and reported).
        restoreNeeded = capture.settings.has_value();
        if (restoreNeeded) settingsBefore = *capture.settings;
        WaitForLoaderAfterSwitch(options.delay_seconds);
    }

    const int exitCode =
        DownloadAndRestore(*target, options, std::move(image), settingsBefore, restoreNeeded, readings);
    // A keypad found in its loader, or left by a failed run, may hold what
    // the interruption left: its backups from before stay the ones named.
    const BackupKeypad keypad{settingsBefore.serial_number, target->port()};
    if (productId == vexo::kLoaderProductId || exitCode == kDownloaderFailed) {
        MarkUpdateInterrupted(keypad);
        NameNewestBackup(keypad);
    } else {
        ClearUpdateInterrupted(keypad);
    }
    return exitCode;
}

}  // namespace vexo::downloader
