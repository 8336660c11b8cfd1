// The options that the program adds to its original command line. They are
// taken out of the argument list before the original parsing sees it, so
// that every original command line parses as it always did:
//   -w, --watch   end each wait between the update's steps as soon as the
//                 keypad is in the state the wait stands for
// Each is recognised only as the whole argument, where an option may stand,
// never as the value of -p, -f, -r or -e (OriginalOptionValues).
#pragma once

#include <vector>

namespace vexo::downloader {

struct ExtraOptions {
    bool watch_keypad = false;
};

// The argument list without the extra options (the program name first, as
// argc and argv have it), and the extra options in extra.
std::vector<const char*> TakeExtraOptions(int argc, const char* const argv[], ExtraOptions& extra);

}  // namespace vexo::downloader
