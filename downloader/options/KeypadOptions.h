// The options that choose a keypad, beside the original command line:
//   --serial TEXT   the keypad with this serial number
//   --port PORT     the keypad on this USB port ("1-1.4"); given more than
//                   once, each of those keypads in a run of its own, at once
//   --all           every attached keypad, each in a run of its own, at once
//   --list          print the attached keypads instead of updating one
//   --json          with --list: as JSON
// They are words of their own that the original options never take:
// before, each was an unrecognised flag. They are taken out wherever they
// stand as an option, never as the value of -p, -f, -r or -e
// (OriginalOptionValues), and the rest of the arguments goes to
// ParseCommandLine in its order.
#pragma once

#include <string>
#include <vector>

#include "device/KeypadList.h"

namespace vexo::downloader {

struct KeypadOptions {
    vexo::KeypadChoice choice;       // its port: the one --port given once
    std::vector<std::string> ports;  // every --port, in order
    bool all = false;
    bool list = false;
    bool json = false;

    // Several keypads, each in a process of its own (ManyKeypads.h).
    bool many() const { return all || ports.size() > 1; }
};

// argv[0] stays first in rest. False with a one-line reason for --serial or
// --port without a value, --serial or one port given twice, --serial with
// --port, --all with either, or --json without --list.
bool TakeKeypadOptions(int argc, const char* const argv[], KeypadOptions& options, std::vector<const char*>& rest,
                       std::string& error);

}  // namespace vexo::downloader
