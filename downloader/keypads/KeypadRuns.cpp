#include "KeypadRuns.h"

#include <filesystem>
#include <system_error>

#include "update/SafeStop.h"
#include "console/Console.h"
#include "messages/FailureCause.h"
#include "report/RecordedRun.h"
#include "common/Utf8Path.h"

namespace vexo::downloader {

namespace {

std::string AbsolutePath(const std::string& file) {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(Utf8Path(file), error);
    return error ? file : Utf8Name(path);
}

// Whether the run's log holds anything: every run writes its banner first,
// so an empty log lost what the run wrote (its folder full).
bool LogHoldsTheRun(const std::string& logFile) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(Utf8Path(logFile), error);
    return !error && size > 0;
}

}  // namespace

KeypadRuns::KeypadRuns(std::vector<std::string> runArguments, const DownloaderOptions& runOptions,
                       ReportFile* reportFile, ChildProcesses::Interrupts interrupts)
    : arguments(std::move(runArguments)), options(runOptions), report(reportFile), children(interrupts) {
    program = OwnExecutable(programError);
}

void KeypadRuns::RecordLostRun(RunRecord record, const KeypadToUpdate& keypad, const std::string& cause) {
    if (report == nullptr) return;
    record.ended = std::chrono::system_clock::now();
    record.keypad.port = keypad.port;
    if (!keypad.serialNumber.empty()) record.keypad.before = KeypadReading{keypad.serialNumber, keypad.firmwareVersion};
    record.causes = {cause};
    if (!AppendRecord(*report, record)) ++unwritten;
}

void KeypadRuns::Start(const KeypadToUpdate& keypad, std::chrono::system_clock::time_point time) {
    const RunRecord record = BeginRecord(options);
    if (StopRequested()) {
        const std::string why = "not started: stopped on request";
        Print("%s", KeypadResultLine(keypad, why, "").c_str());
        RecordLostRun(record, keypad, why);
        ++failed;
        return;
    }
    if (keypad.port.empty()) {
        // --port could not name it, and a run without would take the first keypad.
        const std::string why = "not started: its USB port is unknown";
        Print("%s", KeypadResultLine(keypad, why, "").c_str());
        RecordLostRun(record, keypad, why);
        ++failed;
        return;
    }
    std::vector<std::string> own = arguments;
    own.insert(own.end(), {"--port", keypad.port});
    const std::string logFile = LogFileName(keypad.port, time);
    std::string error = programError;
    const std::optional<std::size_t> child =
        program.empty() ? std::nullopt : children.Start(program, own, logFile, error);
    if (!child) {
        Print("%s", KeypadResultLine(keypad, "not started: " + error, "").c_str());
        RecordLostRun(record, keypad, "not started: " + error);
        ++failed;
        return;
    }
    runs.resize(*child + 1);
    runs[*child] = {keypad, logFile, record, false};
}

KeypadToUpdate KeypadRuns::Finish(const ChildEnd& end) {
    Run& run = runs[end.child];
    run.ended = true;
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
        RunRecord record = run.record;
        record.logFile = AbsolutePath(run.logFile);
        RecordLostRun(record, run.keypad, result);
    }
    return run.keypad;
}

KeypadToUpdate KeypadRuns::FinishNext() { return Finish(children.WaitForNext()); }

std::optional<KeypadToUpdate> KeypadRuns::FinishEnded() {
    const std::optional<ChildEnd> end = children.TakeEnded();
    if (!end) return std::nullopt;
    return Finish(*end);
}

std::vector<KeypadToUpdate> KeypadRuns::Running() const {
    std::vector<KeypadToUpdate> keypads;
    for (const Run& run : runs)
        if (!run.ended && !run.logFile.empty()) keypads.push_back(run.keypad);
    return keypads;
}

bool KeypadRuns::PrintSummary() const {
    Print("%s", SummaryLine(succeeded, failed).c_str());
    if (unwritten > 0) Print("%s", UnwrittenLine(unwritten).c_str());
    return failed == 0 && unwritten == 0;
}

}  // namespace vexo::downloader
