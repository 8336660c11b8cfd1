#include "ManyKeypads.h"

#include <optional>

#include "console/Console.h"
#include "options/DownloaderOptions.h"
#include "backup/FileNameParts.h"
#include "device/KeypadList.h"
#include "messages/LibraryLines.h"
#include "KeypadRuns.h"
#include "update/SafeStop.h"
#include "update/UpdateRun.h"

namespace vexo::downloader {

namespace {

KeypadToUpdate ToUpdate(const vexo::Keypad& keypad) {
    return {keypad.port, keypad.serialNumber, keypad.firmwareVersion};
}

}  // namespace

std::vector<KeypadToUpdate> ChosenKeypads(const KeypadOptions& keypadOptions,
                                          const std::vector<vexo::Keypad>& keypads) {
    std::vector<KeypadToUpdate> chosen;
    if (keypadOptions.all) {
        for (const vexo::Keypad& keypad : keypads) chosen.push_back(ToUpdate(keypad));
        return chosen;
    }
    if (keypadOptions.many()) {
        for (const std::string& port : keypadOptions.ports) {
            vexo::KeypadChoice choice;
            choice.port = port;
            const std::optional<vexo::Keypad> keypad = vexo::ChooseKeypad(keypads, choice);
            chosen.push_back(keypad ? ToUpdate(*keypad) : KeypadToUpdate{port, {}, {}});
        }
        return chosen;
    }
    if (const std::optional<vexo::Keypad> keypad = vexo::ChooseKeypad(keypads, keypadOptions.choice))
        chosen.push_back(ToUpdate(*keypad));
    return chosen;
}

int RunManyKeypads(const DownloaderOptions& options, const KeypadOptions& keypadOptions,
                   const std::vector<std::string>& arguments, ReportFile* report) {
    DeferStopRequests();
    // Each run checks the file again and writes what it checked.
    std::optional<vexo::titxt::Image> image;
    if (!UpdateMayStart(options, image)) return kDownloaderFailed;
    std::vector<vexo::Keypad> attached = vexo::AttachedKeypads();
    ReadIdentitiesQuietly(attached);
    const std::vector<KeypadToUpdate> keypads = ChosenKeypads(keypadOptions, attached);
    if (keypads.empty()) {
        Print("Device not connected\r\n");
        return kDownloaderFailed;
    }
    return RunEachKeypadInItsOwnProcess(keypads, arguments, options, report);
}

std::string LogFileName(const std::string& port, std::chrono::system_clock::time_point time) {
    return "ZintalDownloaderUtility-" + FileNamePart(port) + "-" + FileNameTime(time) + ".log";
}

std::string KeypadResultLine(const KeypadToUpdate& keypad, const std::string& result, const std::string& logFile) {
    const std::string serial = keypad.serialNumber.empty() ? "unknown" : "\"" + keypad.serialNumber + "\"";
    const std::string port = keypad.port.empty() ? "an unknown USB port" : keypad.port;
    return "Keypad at " + port + ", serial number " + serial + ": " + result + ", log " +
           (logFile.empty() ? "none" : logFile) + "\r\n";
}

std::string RunResult(const ChildEnd& end) {
    switch (end.way) {
    case ChildEnd::Way::Exited:
        // Only the two codes that the downloader itself returns get a plain word; another code is
        // shown with its number, as it may come from a crash.
        if (end.code == kDownloaderSucceeded) return "succeeded";
        if (end.code == kDownloaderFailed) return "failed";
        return "failed (exit code " + std::to_string(end.code) + ")";
    case ChildEnd::Way::Signalled:
        return "failed (ended by signal " + std::to_string(end.code) + ")";
    case ChildEnd::Way::Lost:
        return "failed (its end is unknown)";
    }
    return "failed";
}

std::string SummaryLine(std::size_t succeeded, std::size_t failed) {
    // With 2 succeeded and 1 failed: "2 of 3 keypads succeeded, 1 failed".
    return std::to_string(succeeded) + " of " + std::to_string(succeeded + failed) + " keypads succeeded, " +
           std::to_string(failed) + " failed\r\n";
}

std::string UnwrittenLine(std::size_t unwritten) {
    return std::to_string(unwritten) + (unwritten == 1 ? " log or record" : " logs or records") +
           " could not be written, so those runs failed (standard error says which)\r\n";
}

int RunEachKeypadInItsOwnProcess(const std::vector<KeypadToUpdate>& keypads, const std::vector<std::string>& arguments,
                                 const DownloaderOptions& options, ReportFile* report) {
    const auto start = std::chrono::system_clock::now();
    // Each run in a process group of its own: a request to stop reaches it
    // once, passed on from here, and it stops where its keypad is safe; this
    // run waits for them all and prints the summary.
    KeypadRuns runs(arguments, options, report, ChildProcesses::Interrupts::OnlyThisProgram);
    PassStopRequestsTo([&runs](int signal) { runs.PassStopRequest(signal); });
    for (const KeypadToUpdate& keypad : keypads) runs.Start(keypad, start);
    while (runs.running() > 0) runs.FinishNext();
    PassStopRequestsTo({});
    const bool allSucceeded = runs.PrintSummary();
    return allSucceeded && !StopRequested() ? kDownloaderSucceeded : kDownloaderFailed;
}

}  // namespace vexo::downloader
