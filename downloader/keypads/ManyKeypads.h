// Many keypads at once: the downloader runs again for each chosen keypad, in
// a process of its own (the loader layer keeps process-wide state), with the
// same options and --port PORT, all at the same time. Each keypad's whole
// transcript goes to a log file named by its port and the time; standard
// output gets one line per keypad as its run ends and a summary line.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "ChildProcesses.h"
#include "options/DownloaderOptions.h"
#include "options/KeypadOptions.h"
#include "report/ReportFile.h"

namespace vexo::downloader {

// The run of ZintalDownloaderUtility --all, or with several --port: after
// the checks that would fail every run (UpdateMayStart), the chosen keypads
// (every attached one, or those on the ports, in the order given, whether
// attached or not), each in a run of its own with arguments (the command
// line without the program name and the keypad options). Prints "Device not
// connected" when --all finds none. Returns the program's exit code. Each
// run appends its own record to report (when not null).
int RunManyKeypads(const DownloaderOptions& options, const KeypadOptions& keypadOptions,
                   const std::vector<std::string>& arguments, ReportFile* report);

struct KeypadToUpdate {
    std::string port;             // its USB port chain, as --port takes it
    std::string serialNumber;     // empty when unknown (a keypad in its loader)
    std::string firmwareVersion;  // empty when unknown
};

// The keypads that the options choose, as a run would: every attached one
// with --all, those on the ports with --port (attached or not, their serial
// numbers empty when not), otherwise the one that the choice names, none
// when none fits. The serial numbers are those that keypads holds.
std::vector<KeypadToUpdate> ChosenKeypads(const KeypadOptions& keypadOptions, const std::vector<vexo::Keypad>& keypads);

// Runs this program with arguments and --port PORT for each keypad (at least
// one) at once and waits for every run. Returns kDownloaderSucceeded only
// when every run ended with kDownloaderSucceeded and its log holds what it
// wrote; a run that fails or cannot start changes nothing for the others.
// Appends to report (when not null) the record of each run that could not
// write its own: one that did not start or did not exit by itself.
int RunEachKeypadInItsOwnProcess(const std::vector<KeypadToUpdate>& keypads, const std::vector<std::string>& arguments,
                                 const DownloaderOptions& options, ReportFile* report);

// The log file of the keypad at port for a run started at time, in the
// current folder: ZintalDownloaderUtility-PORT-YYYYMMDDTHHMMSS.mmmZ.log (UTC),
// the port's characters other than letters, digits, '.', '-' and '_' made
// '_'.
std::string LogFileName(const std::string& port, std::chrono::system_clock::time_point time);

// The line for one keypad: its port, serial number, result and log file.
std::string KeypadResultLine(const KeypadToUpdate& keypad, const std::string& result, const std::string& logFile);

// The result of a run that ended: "succeeded", "failed", "failed (exit code N)",
// "failed (ended by signal N)" or "failed (its end is unknown)".
std::string RunResult(const ChildEnd& end);

// The last line: how many of the keypads succeeded and failed.
std::string SummaryLine(std::size_t succeeded, std::size_t failed);

// After it, when logs or records were lost: how many.
std::string UnwrittenLine(std::size_t unwritten);

}  // namespace vexo::downloader
