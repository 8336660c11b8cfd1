// The runs of keypads at once, one process each (ManyKeypads.h): their
// starts, their ends as they come with one line each, the records of runs
// that could not write their own, and the summary. For one thread.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcesses.h"
#include "options/DownloaderOptions.h"
#include "ManyKeypads.h"
#include "report/ReportFile.h"
#include "report/RunRecord.h"

namespace vexo::downloader {

class KeypadRuns {
public:
    // Each run is this program with arguments and --port PORT; report may
    // be null.
    KeypadRuns(std::vector<std::string> arguments, const DownloaderOptions& options, ReportFile* report,
               ChildProcesses::Interrupts interrupts);

    // Starts the run of keypad with its log named by time; when it cannot
    // start, prints its line and counts it failed.
    void Start(const KeypadToUpdate& keypad, std::chrono::system_clock::time_point time);

    // Waits for the next run to end and reports it; only while running() is
    // not 0. Gives its keypad.
    KeypadToUpdate FinishNext();
    // The same for a run that has ended, without waiting; nothing when none has.
    std::optional<KeypadToUpdate> FinishEnded();

    std::size_t running() const { return children.running(); }

    // Passes a request to stop on to the runs (ChildProcesses.h); from any
    // thread.
    void PassStopRequest(int signal) { children.PassStopRequest(signal); }
    // The keypads whose runs have not ended, in the order of their starts.
    std::vector<KeypadToUpdate> Running() const;

    // The summary line, and the line of what could not be written when
    // something could not; whether every run succeeded and was written.
    bool PrintSummary() const;

private:
    struct Run {
        KeypadToUpdate keypad;
        std::string logFile;
        RunRecord record;
        bool ended = false;
    };
    KeypadToUpdate Finish(const ChildEnd& end);
    void RecordLostRun(RunRecord record, const KeypadToUpdate& keypad, const std::string& cause);

    std::vector<std::string> arguments;
    const DownloaderOptions& options;
    ReportFile* report;
    std::string program;
    std::string programError;
    ChildProcesses children;
    std::vector<Run> runs;  // by child number
    std::size_t succeeded = 0;
    std::size_t failed = 0;
    std::size_t unwritten = 0;
};

}  // namespace vexo::downloader
