#include "ManyKeypads.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "Console.h"
#include "DownloaderOptions.h"
#include "FailureCause.h"
#include "FileNameParts.h"
#include "KeypadList.h"
#include "KeypadListing.h"
#include "RecordedRun.h"
#include "UpdateRun.h"

namespace vexo::downloader {

namespace {

KeypadToUpdate ToUpdate(const vexo::Keypad& keypad) {
    return {keypad.port, keypad.serialNumber, keypad.firmwareVersion};
}

// A started run: its keypad, log file and record so far.
struct Run {
    KeypadToUpdate keypad;
    std::string logFile;
    RunRecord record;
};

// The record of a run that could not write its own, with the keypad as this
// process read it.
RunRecord RecordOfLostRun(RunRecord record, const KeypadToUpdate& keypad, const std::string& cause) {
    record.ended = std::chrono::system_clock::now();
    record.keypad.port = keypad.port;
    if (!keypad.serialNumber.empty()) record.keypad.before = KeypadReading{keypad.serialNumber, keypad.firmwareVersion};
    record.causes = {cause};
    return record;
}

std::string AbsolutePath(const std::string& file) {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(file, error);
    return error ? file : path.string();
}

// Whether the run's log holds anything: every run writes its banner first,
// so an empty log lost what the run wrote (its folder full).
bool LogHoldsTheRun(const std::string& logFile) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(logFile, error);
    return !error && size > 0;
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

std::string UnwrittenLine(std::size_t unwritten) {
    return std::to_string(unwritten) + (unwritten == 1 ? " log or record" : " logs or records") +
           " could not be written, so those runs failed (standard error says which)\r\n";
}

int RunEachKeypadInItsOwnProcess(const std::vector<KeypadToUpdate>& keypads, const std::vector<std::string>& arguments,
                                 const DownloaderOptions& options, ReportFile* report) {
    const auto start = std::chrono::system_clock::now();
    std::string ownError;
    const std::string program = OwnExecutable(ownError);
    ChildProcesses children;
    std::vector<Run> runs;  // by child number
    std::size_t succeeded = 0;
    std::size_t failed = 0;
    std::size_t unwritten = 0;
    // The record of a run that could not write its own.
    auto recordLostRun = [&](const RunRecord& record) {
        if (report != nullptr && !AppendRecord(*report, record)) ++unwritten;
    };
    for (const KeypadToUpdate& keypad : keypads) {
        const RunRecord record = BeginRecord(options);
        if (keypad.port.empty()) {
            // --port could not name it, and a run without would take the first keypad.
            const std::string why = "not started: its USB port is unknown";
            Print("%s", KeypadResultLine(keypad, why, "").c_str());
            recordLostRun(RecordOfLostRun(record, keypad, why));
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
            recordLostRun(RecordOfLostRun(record, keypad, "not started: " + error));
            ++failed;
            continue;
        }
        runs.resize(*child + 1);
        runs[*child] = {keypad, logFile, record};
    }
    while (children.running() > 0) {
        const ChildEnd end = children.WaitForNext();
        const Run& run = runs[end.child];
        std::string result = RunResult(end);
        bool runSucceeded = end.way == ChildEnd::Way::Exited && end.code == kDownloaderSucceeded;
        if (!LogHoldsTheRun(run.logFile)) {
            ReportCause("writing the log of the keypad at " + run.keypad.port,
                        "nothing could be written to " + run.logFile + " (is its folder full?)");
            result = "failed (nothing could be written to its log)";
            runSucceeded = false;
            ++unwritten;
        }
        Print("%s", KeypadResultLine(run.keypad, result, run.logFile).c_str());
        ++(runSucceeded ? succeeded : failed);
        if (end.way != ChildEnd::Way::Exited) {
            RunRecord record = RecordOfLostRun(run.record, run.keypad, result);
            record.logFile = AbsolutePath(run.logFile);
            recordLostRun(record);
        }
    }
    Print("%s", SummaryLine(succeeded, failed).c_str());
    if (unwritten > 0) Print("%s", UnwrittenLine(unwritten).c_str());
    return failed == 0 && unwritten == 0 ? kDownloaderSucceeded : kDownloaderFailed;
}

}  // namespace vexo::downloader
