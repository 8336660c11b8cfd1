// A keypad's run and its record: the run of one keypad (RunUpdate) with the
// check that its transcript was written whole, and the record of it that
// --report appends.
#pragma once

#include <memory>
#include <string>

#include "options/DownloaderOptions.h"
#include "device/KeypadList.h"
#include "ReportFile.h"
#include "RunRecord.h"

namespace vexo::downloader {

// Opens the file of --report; nothing, with the reason printed, when it
// cannot be opened for appending (before any keypad is touched).
std::unique_ptr<ReportFile> OpenReport(const std::string& path);

// A record of a run of options that begins now, its keypad and result still
// to be filled in.
RunRecord BeginRecord(const DownloaderOptions& options);

// Appends record to report; false, with the cause on standard error, when it
// was not written.
bool AppendRecord(ReportFile& report, const RunRecord& record);

// Runs the update of the keypad that choice names, then fails the run when
// its transcript was not written whole, then appends its record to report
// (when not null). Returns the program's exit code: kDownloaderFailed also
// when the record could not be written.
int RunRecordedUpdate(const DownloaderOptions& options, const vexo::KeypadChoice& choice, ReportFile* report);

}  // namespace vexo::downloader
