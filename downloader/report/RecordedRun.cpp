#include "RecordedRun.h"

#include "console/Console.h"
#include "messages/FailureCause.h"
#include "Transcript.h"
#include "update/UpdateRun.h"

namespace vexo::downloader {

namespace {

// A transcript that lost lines fails the run: the log would say less than
// what happened.
int CheckTranscript(int exitCode) {
    if (TranscriptWhole()) return exitCode;
    ReportCause("writing the run's transcript to standard output",
                "a write failed, so its log is not whole (is its folder full or read-only?)");
    return kDownloaderFailed;
}

}  // namespace

std::unique_ptr<ReportFile> OpenReport(const std::string& path) {
    std::string error;
    std::unique_ptr<ReportFile> report = ReportFile::Open(path, error);
    if (!report)
        Print("The report file %s cannot be opened for appending: %s; no keypad was touched\r\n", path.c_str(),
              error.c_str());
    return report;
}

RunRecord BeginRecord(const DownloaderOptions& options) {
    RunRecord record;
    record.began = std::chrono::system_clock::now();
    record.versionOnly = options.version_only == 1;
    if (!record.versionOnly) {
        record.firmwareFile = options.file_name;
        record.firmwareSha256 = FirmwareFileSha256(options.file_name);
    }
    return record;
}

bool AppendRecord(ReportFile& report, const RunRecord& record) {
    std::string error;
    if (report.Append(FormatRunRecord(record), error)) return true;
    ReportCause("writing the run's record to the report file " + report.path(), error);
    return false;
}

int RunRecordedUpdate(const DownloaderOptions& options, const vexo::KeypadChoice& choice, ReportFile* report) {
    RunRecord record = BeginRecord(options);
    const int exitCode = CheckTranscript(RunUpdate(options, choice, record.keypad));
    if (report == nullptr) return exitCode;
    record.ended = std::chrono::system_clock::now();
    record.exitCode = exitCode;
    record.succeeded = exitCode == kDownloaderSucceeded;
    record.causes = ReportedCauses();
    record.logFile = TranscriptFile();
    return AppendRecord(*report, record) ? exitCode : kDownloaderFailed;
}

}  // namespace vexo::downloader
