#include "StartUp.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "options/CommandLine.h"
#include "keypads/KeypadListing.h"
#include "options/KeypadOptions.h"
#include "options/ExtraOptions.h"
#include "keypads/ManyKeypads.h"
#include "console/Console.h"
#include "report/RecordedRun.h"
#include "keypads/DryRun.h"
#include "keypads/Station.h"

namespace vexo::downloader {

namespace {

// What --station cannot go with: it updates every keypad plugged in, and
// only updates.
std::string StationConflict(const ExtraOptions& extra, const KeypadOptions& keypadOptions,
                            const DownloaderOptions& options) {
    if (!extra.station) return {};
    if (keypadOptions.many() || !keypadOptions.choice.byDefault())
        return "--station updates every keypad plugged in: give it without --all, --port and --serial";
    if (options.version_only == 1) return "--station updates keypads: give it -f FILE, not -v";
    if (extra.dry_run) return "--dry-run shows one run's choice: give it without --station";
    return {};
}

}  // namespace

int RunDownloader(int argc, const char* const argv[]) {
    KeypadOptions keypadOptions;
    std::vector<const char*> arguments;
    std::string error;
    if (!TakeKeypadOptions(argc, argv, keypadOptions, arguments, error)) {
        Print("%s\r\n", error.c_str());
        return kDownloaderFailed;
    }
    if (keypadOptions.list) return RunKeypadList(keypadOptions.json);

    ExtraOptions extra;
    const std::vector<const char*> original =
        TakeExtraOptions(static_cast<int>(arguments.size()), arguments.data(), extra);
    if (!extra.error.empty()) {
        Print("%s\r\n", extra.error.c_str());
        return kDownloaderFailed;
    }
    DownloaderOptions options;
    if (ParseCommandLine(static_cast<int>(original.size()), original.data(), options.product, options.file_name,
                         options.version_only, options.retry_count, options.delay_seconds) != 0) {
        PrintUsage();
        return kDownloaderFailed;
    }
    ApplyOptionLimits(options);
    if (const std::string conflict = StationConflict(extra, keypadOptions, options); !conflict.empty()) {
        Print("%s\r\n", conflict.c_str());
        return kDownloaderFailed;
    }

    // One text in a single write.
    char banner[96];
    std::snprintf(banner, sizeof banner, "Zintal Downloader Console Utility Version %s\r\n\r\n", kProgramVersion);
    Print("%s", banner);

    // Byte for byte: case matters.
    if (std::strcmp(options.product, kProductName) != 0) {
        Print("Product does not exist\r\n");
        return kDownloaderFailed;
    }
    std::unique_ptr<ReportFile> report;
    if (!extra.report_file.empty() && !(report = OpenReport(extra.report_file))) return kDownloaderFailed;
    if (extra.dry_run) return RunDryRun(options, keypadOptions);
    options.watch_keypad = extra.watch_keypad;
    // Each keypad's own run: the original options and those of ours it takes on.
    std::vector<std::string> eachRun(original.begin() + 1, original.end());
    for (const std::string& option : ExtraOptionsOfEachRun(extra)) eachRun.push_back(option);
    if (extra.station) return RunStation(options, eachRun, report.get());
    if (keypadOptions.many()) return RunManyKeypads(options, keypadOptions, eachRun, report.get());
    return RunRecordedUpdate(options, keypadOptions.choice, report.get());
}

}  // namespace vexo::downloader
