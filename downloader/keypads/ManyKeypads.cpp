#include "ManyKeypads.h"

#include <optional>

#include "DownloaderOptions.h"
#include "FileNameParts.h"
#include "KeypadList.h"
#include "KeypadListing.h"
#include "Console.h"
#include "UpdateRun.h"

namespace vexo::downloader {

namespace {

// The keypads that the options choose, with the serial numbers read from
// those in their application.
std::vector<KeypadToUpdate> ChosenKeypads(const KeypadOptions& keypadOptions) {
    std::vector<vexo::Keypad> attached = vexo::AttachedKeypads();
    ReadIdentitiesQuietly(attached);
    std::vector<KeypadToUpdate> chosen;
    if (keypadOptions.all) {
        for (const vexo::Keypad& keypad : attached) chosen.push_back({keypad.port, keypad.serialNumber});
        return chosen;
    }
    for (const std::string& port : keypadOptions.ports) {
        vexo::KeypadChoice choice;
        choice.port = port;
        const std::optional<vexo::Keypad> keypad = vexo::ChooseKeypad(attached, choice);
        chosen.push_back({port, keypad ? keypad->serialNumber : std::string()});
    }
    return chosen;
}

// A started run: its keypad and log file.
struct Run {
    KeypadToUpdate keypad;
    std::string logFile;
};

}  // namespace

int RunManyKeypads(const DownloaderOptions& options, const KeypadOptions& keypadOptions,
                   const std::vector<std::string>& arguments) {
    // Each run checks the file again and writes what it checked.
    std::optional<vexo::titxt::Image> image;
    if (!UpdateMayStart(options, image)) return kDownloaderFailed;
    const std::vector<KeypadToUpdate> keypads = ChosenKeypads(keypadOptions);
    if (keypads.empty()) {
        Print("Device not connected\r\n");
        return kDownloaderFailed;
    }
    return RunEachKeypadInItsOwnProcess(keypads, arguments);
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
    return std::to_string(succeeded) + " of " + std::to_string(succeeded + failed) + " keypads succeeded, " +
           std::to_string(failed) + " failed\r\n";
}

int RunEachKeypadInItsOwnProcess(const std::vector<KeypadToUpdate>& keypads,
                                 const std::vector<std::string>& arguments) {
    const auto start = std::chrono::system_clock::now();
    std::string ownError;
    const std::string program = OwnExecutable(ownError);
    ChildProcesses children;
    std::vector<Run> runs;  // by child number
    std::size_t succeeded = 0;
    std::size_t failed = 0;
    for (const KeypadToUpdate& keypad : keypads) {
        if (keypad.port.empty()) {
            // --port could not name it, and a run without would take the first keypad.
            Print("%s", KeypadResultLine(keypad, "not started: its USB port is unknown", "").c_str());
            ++failed;
            continue;
        }
        std::vector<std::string> own = arguments;
        own.insert(own.end(), {"--port", keypad.port});
        const std::string logFile = LogFileName(keypad.port, start);
        std::string error = ownError;
        const std::optional<std::size_t> child =
            program.empty() ? std::nullopt : children.Start(program, own, logFile, error);
        if (!child) {
            Print("%s", KeypadResultLine(keypad, "not started: " + error, "").c_str());
            ++failed;
            continue;
        }
        runs.resize(*child + 1);
        runs[*child] = {keypad, logFile};
    }
    while (children.running() > 0) {
        const ChildEnd end = children.WaitForNext();
        const Run& run = runs[end.child];
        Print("%s", KeypadResultLine(run.keypad, RunResult(end), run.logFile).c_str());
        ++(end.way == ChildEnd::Way::Exited && end.code == kDownloaderSucceeded ? succeeded : failed);
    }
    Print("%s", SummaryLine(succeeded, failed).c_str());
    return failed == 0 ? kDownloaderSucceeded : kDownloaderFailed;
}

}  // namespace vexo::downloader
