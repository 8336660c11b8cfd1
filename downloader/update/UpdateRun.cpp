#include "UpdateRun.h"

#include <chrono>
#include <optional>

#include "messages/AccessHint.h"
#include "common/CommandWord.h"
#include "common/KeypadChooser.h"
#include "device/KeypadList.h"
#include "KeypadTarget.h"
#include "messages/LibraryLines.h"
#include "DeviceProbe.h"
#include "messages/FailureCause.h"
#include "FirmwareCheck.h"
#include "FirmwareTransfer.h"
#include "common/TurnHold.h"
#include "LoaderGuard.h"
#include "console/Console.h"
#include "SettingsCapture.h"
#include "backup/SettingsBackup.h"
#include "SettingsRestore.h"
#include "RestorePlan.h"
#include "RunContext.h"
#include "SafeStop.h"
#include "common/StandardOutput.h"
#include "text/WideText.h"

namespace vexo::downloader {

namespace {

constexpr std::chrono::milliseconds kWaitBeforeFirstAttempt{3000};
constexpr std::chrono::milliseconds kWaitBeforeNextAttempt{500};
constexpr std::chrono::milliseconds kWaitForRestart{5000};

// The wait after the switch into the loader that the command line sets.
void WaitForLoaderAfterSwitch(const RunContext& run, std::int32_t seconds) {
    run.waits.ForLoader(std::chrono::seconds(seconds));
}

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
// into its loader, then report where it is. False when the keypad on the
// port says it is another one: the run touches it no further.
bool RecoverBetweenAttempts(RunContext& run, const DownloaderOptions& options) {
    const std::uint32_t productId = ProbeDevice(run.keypad.port());
    if (productId == 0) Print("Device not connected\r\n");
    if (productId != vexo::kLoaderProductId) {
        const int result =
            CaptureSettingsAndStartBSL(run, options.product, options.version_only, [&](const DEVICE_INFO* captured) {
                return captured == nullptr ||
                       run.keypad.IsTheRunsKeypad(captured->serial_number, "bringing the keypad back into its loader");
            }).result;
        if (result == kCaptureRefused) return false;
        if (result == kCaptureFailed) Print("Unable to Initialise device and start BSL\r\n");
    }
    WaitForLoaderAfterSwitch(run, options.delay_seconds);
    Print(ProbeDevice(run.keypad.port()) == vexo::kLoaderProductId ? "BSL already started\r\n" : "BSL not started\r\n");
    run.waits.ForLoader(kWaitBeforeNextAttempt);
    return true;
}

enum class Attempts {
    Written,      // one of them wrote and verified the image
    Failed,       // every one failed
    OtherKeypad,  // another keypad came onto the port: stopped
};

// Up to retry_count attempts.
Attempts AttemptDownloads(RunContext& run, const DownloaderOptions& options, const vexo::titxt::Image& image) {
    for (std::int32_t attemptsLeft = options.retry_count; attemptsLeft > 0;) {
        --attemptsLeft;
        if (DownloadFirmware(run, options.file_name, image) == 1) return Attempts::Written;
        Print("Failed to Download firmware, trying again retry count: %d\r\n", attemptsLeft);
        if (!RecoverBetweenAttempts(run, options)) return Attempts::OtherKeypad;
    }
    return Attempts::Failed;
}

// Reconnects to the restarted keypad, reports what it runs and writes the
// planned settings back. Succeeds only when the keypad is the run's and
// confirms the restore: every step done and the settings read back as
// written; the mark goes only then.
int ReportAndRestore(const RunContext& run, const RestorePlan& plan, DEVICE_INFO& settingsAfter,
                     KeypadReadings& readings) {
    const KeypadTarget& target = run.keypad;
    run.waits.ForApplication(kWaitForRestart);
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
    if (!target.IsTheRunsKeypad(settingsAfter.serial_number, "reconnecting to the restarted keypad"))
        return kDownloaderFailed;
    readings.after = ReadingOf(settingsAfter);
    PrintDeviceInfo("Device Information after firmware upgrade: \r\n", settingsAfter);
    bool restored = true;
    if (plan.settings) {
        Print("Restore all the values back \r\n");
        restored = RestoreSettings(keypad, *plan.settings);
    } else {
        Print("Previous firmware was not installed, only defaults values are used\r\n");
    }
    Print("Read device info after restoring the values\r\n");
    if (const std::int32_t read = keypad.GetDeviceStatus(&settingsAfter, vexo::kCommandTimeoutMs); read != 0) {
        ReportLibraryCause("reading the settings after the restore: GetDeviceStatus", read);
        Print("Unable to get device info after restoring values\r\n");
        return kDownloaderFailed;
    }
    readings.after = ReadingOf(settingsAfter);
    PrintDeviceInfo("Device Information after values restored: \r\n", settingsAfter);
    if (!restored) return kDownloaderFailed;
    if (plan.settings && !HoldsRestoredSettings(settingsAfter, *plan.settings)) {
        ReportCause("checking the restored settings", "the keypad holds other settings than those written back");
        return kDownloaderFailed;
    }
    RestoreConfirmed(plan);
    return kDownloaderSucceeded;
}

// The ports joined for a message.
std::string Joined(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts) joined += (joined.empty() ? "" : ", ") + text;
    return joined;
}

// The keypad of the run: the one the choice names, else the first attached
// (no port when there is none: the probe then says so). A keypad whose port
// cannot be read could not be kept to, and is refused here.
std::optional<KeypadTarget> ChooseTarget(const vexo::KeypadChoice& choice) {
    std::vector<vexo::Keypad> keypads = vexo::AttachedKeypads();
    if (choice.byDefault() && keypads.empty()) return KeypadTarget(std::string());
    if (!choice.serialNumber.empty()) ReadIdentitiesQuietly(keypads);
    // A run keeps to its keypad by its port; without one, its next open
    // might reach another keypad.
    const vexo::ChosenKeypad chosen = vexo::ChooseAttachedKeypad(keypads, choice, true);
    if (!chosen.keypad) {
        const vexo::ChoiceWords words{"ZintalDownloaderUtility", true, "; nothing was changed"};
        Print("%s\r\n", vexo::ChoiceRefusalText(chosen, choice, words).c_str());
        return std::nullopt;
    }
    KeypadTarget target(chosen.keypad->port);
    target.KnowSerialNumber(choice.serialNumber);
    return target;
}

// After a run that may have cost the keypad its settings: which backup is
// its own and how to write it back, or, where nothing says which, the
// backups it may be among. For a person at a terminal only: into a pipe or
// a file the output stays the one that scripts read.
void NameOwnBackup(const KeypadTarget& target) {
    if (!StandardOutputIsTerminal()) return;
    const OwnBackup own = FindOwnBackup({target.serialNumber(), target.port()});
    const std::string port = target.port().empty() ? "" : " --port " + CommandWord(target.port());
    if (own.path.empty()) {
        if (own.candidates.empty()) return;
        std::vector<std::string> names;
        for (const std::string& candidate : own.candidates) names.push_back(vexo::FileNameText(candidate.c_str()));
        Print(
            "No backup is known to be this keypad's own; it may be one of %s; to write one back: vexo-settings%s "
            "import FILE\r\n",
            Joined(names).c_str(), port.c_str());
        return;
    }
    const std::string name = vexo::FileNameText(own.path.c_str());
    // By its port vexo-settings finds the backup itself; without one, the file.
    const std::string command = target.port().empty()
                                    ? "vexo-settings import " + CommandWord(name)
                                    : "vexo-settings --port " + CommandWord(target.port()) + " import-backup";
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
// of the settings that the plan names.
int DownloadAndRestore(RunContext& run, const DownloaderOptions& options, std::optional<vexo::titxt::Image> checked,
                       const RestorePlan& plan, KeypadReadings& readings) {
    const std::optional<vexo::titxt::Image> image = ImageToWrite(options, std::move(checked));
    if (!image) return kDownloaderFailed;
    run.waits.ForLoader(kWaitBeforeFirstAttempt);

    DEVICE_INFO settingsAfter;
    switch (AttemptDownloads(run, options, *image)) {
    case Attempts::Written:
        return ReportAndRestore(run, plan, settingsAfter, readings);
    case Attempts::Failed:
        Print("ERROR: Unable to load firmware.....\r\n");
        return kDownloaderFailed;
    case Attempts::OtherKeypad:
        return kDownloaderFailed;
    }
    return kDownloaderFailed;
}

// The update of the chosen keypad, once no other run holds it.
int UpdateTarget(RunContext& run, const DownloaderOptions& options, std::optional<vexo::titxt::Image> image,
                 KeypadReadings& readings) {
    KeypadTarget& target = run.keypad;
    const std::uint32_t productId = ProbeDevice(target.port());
    if (productId == 0) {
        Print("Device not connected\r\n");
        return kDownloaderFailed;
    }
    // Plugged in after the run looked for its keypad: nothing says which
    // keypad the probe saw.
    if (!target.HasPort()) {
        ReportCause("finding the keypad",
                    "none was attached when the run chose one, so it knows no USB port to keep to; nothing was "
                    "changed");
        return kDownloaderFailed;
    }
    if (options.version_only != 1 && !MayChangeKeypad(target.port())) return kDownloaderFailed;

    RestorePlan plan;
    if (productId == vexo::kLoaderProductId) {
        Print("No previous firmware installed, BSL already started\r\n");
        if (options.version_only != 1) plan = PlanForKeypadInLoader(target);
    } else {
        const Capture capture =
            CaptureSettingsAndStartBSL(run, options.product, options.version_only, [&](const DEVICE_INFO* captured) {
                std::optional<RestorePlan> planned = PlanBeforeSwitch(target, captured);
                if (planned) plan = std::move(*planned);
                return planned.has_value();
            });
        if (capture.result == kCaptureRefused) return kDownloaderFailed;
        if (capture.result == kCaptureFailed) {
            Print("Unable to Initialise device and start BSL\r\n");
            if (plan.mark) NameOwnBackup(target);
            return kDownloaderFailed;
        }
        if (capture.settings) readings.before = ReadingOf(*capture.settings);
        if (capture.result == kCaptureVersionShown) return kDownloaderSucceeded;
        WaitForLoaderAfterSwitch(run, options.delay_seconds);
    }

    const int exitCode = DownloadAndRestore(run, options, std::move(image), plan, readings);
    if (exitCode == kDownloaderFailed) NameOwnBackup(target);
    return exitCode;
}

// A stop was requested: the run went on to where the keypad is safe, and
// fails.
int StoppedOnRequest(int exitCode) {
    ReportCause("stopping on request", exitCode == kDownloaderSucceeded
                                           ? "the update was finished first, so that the keypad is safe"
                                           : "the run ended where the keypad is safe");
    return kDownloaderFailed;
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
    DeferStopRequests();
    std::optional<vexo::titxt::Image> image;
    if (!UpdateMayStart(options, image)) return kDownloaderFailed;

    std::optional<KeypadTarget> target = ChooseTarget(choice);
    if (!target) return kDownloaderFailed;
    readings.port = target->port();
    // One run at a time changes a keypad; one that only reads needs no hold.
    long holder = 0;
    const std::unique_ptr<FileHold> hold = options.version_only == 1 ? nullptr : HoldKeypad(target->port(), holder);
    if (holder > 0) {
        Print("The keypad on USB port %s is being updated by another run (process %ld); nothing was changed\r\n",
              target->port().c_str(), holder);
        return kDownloaderFailed;
    }
    RunContext run(std::move(*target), options.watch_keypad);
    const int exitCode = UpdateTarget(run, options, std::move(image), readings);
    return StopRequested() ? StoppedOnRequest(exitCode) : exitCode;
}

}  // namespace vexo::downloader
