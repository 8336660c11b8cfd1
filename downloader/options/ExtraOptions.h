// The options that the program adds to its original command line. They are
// taken out of the argument list before the original parsing sees it, so
// that every original command line parses as it always did:
//   -w, --watch   end each wait between the update's steps as soon as the
//                 keypad is in the state the wait stands for
//   --report FILE append one record per keypad run to FILE (RunRecord.h)
//   --dry-run     check the file and the options, choose the keypads and say
//                 what would be done to each, changing nothing
//   --station     update each keypad as it is plugged in (Station.h)
// Each is recognised only as the whole argument, where an option may stand,
// never as the value of -p, -f, -r or -e (OriginalOptionValues). The value
// of --report is the next argument, as it stands.
#pragma once

#include <string>
#include <vector>

namespace vexo::downloader {

struct ExtraOptions {
    bool watch_keypad = false;
    std::string report_file;  // empty: no report
    bool dry_run = false;
    bool station = false;
    std::string error;  // an option without its value: the reason
};

// The argument list without the extra options (the program name first, as
// argc and argv have it), and the extra options in extra.
std::vector<const char*> TakeExtraOptions(int argc, const char* const argv[], ExtraOptions& extra);

// The extra options that each keypad's own run of many at once takes on:
// --watch and --report FILE.
std::vector<std::string> ExtraOptionsOfEachRun(const ExtraOptions& extra);

}  // namespace vexo::downloader
