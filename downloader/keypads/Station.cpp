#include "Station.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>

#include "console/Console.h"
#include "KeypadArrivals.h"
#include "device/KeypadList.h"
#include "messages/LibraryLines.h"
#include "KeypadRuns.h"
#include "StopRequests.h"
#include "update/UpdateRun.h"
#include "text/WideText.h"

namespace vexo::downloader {

namespace {

// The longest a new keypad waits for its run when no event woke the station
// (and the longest a run's end waits for its line).
constexpr std::chrono::milliseconds kLookAgainAfter{100};

bool Attached(const std::vector<vexo::Keypad>& attached, const std::string& port) {
    return std::any_of(attached.begin(), attached.end(), [&](const vexo::Keypad& k) { return k.port == port; });
}

// The ports whose keypads have had, or are having, their run: a port leaves
// once its run has ended and no keypad is on it any more.
void ForgetTheGone(std::set<std::string>& taken, const std::vector<vexo::Keypad>& attached,
                   const std::vector<KeypadToUpdate>& running) {
    std::erase_if(taken, [&](const std::string& port) {
        const bool runs =
            std::any_of(running.begin(), running.end(), [&](const KeypadToUpdate& k) { return k.port == port; });
        return !runs && !Attached(attached, port);
    });
}

// The attached keypads on ports not taken, their identities read. A keypad
// whose port cannot be read (yet: one still arriving) is left for a later
// look, since the station tells keypads apart by their ports.
std::vector<vexo::Keypad> NewKeypads(const std::vector<vexo::Keypad>& attached, const std::set<std::string>& taken) {
    std::vector<vexo::Keypad> arrived;
    for (const vexo::Keypad& keypad : attached)
        if (!keypad.port.empty() && taken.count(keypad.port) == 0) arrived.push_back(keypad);
    ReadIdentitiesQuietly(arrived);
    return arrived;
}

}  // namespace

std::string StillRunningLine(const std::vector<KeypadToUpdate>& running, const DownloaderOptions& options) {
    if (running.empty()) return "No keypad's run was still going\r\n";
    std::string ports;
    for (const KeypadToUpdate& keypad : running)
        ports += (ports.empty() ? "" : ", ") + keypad.port +
                 (keypad.serialNumber.empty() ? "" : " (serial number \"" + keypad.serialNumber + "\")");
    return "Still running, each to its end in the background with its log: the keypads at " + ports +
           ". Unplug none of them until its log ends; one that was interrupted is updated again by "
           "ZintalDownloaderUtility -p " +
           std::string(options.product) + " -f " + vexo::FileNameText(options.file_name) + " --port PORT\r\n";
}

int RunStation(const DownloaderOptions& options, const std::vector<std::string>& arguments, ReportFile* report) {
    std::optional<vexo::titxt::Image> image;
    if (!UpdateMayStart(options, image)) return kDownloaderFailed;
    CountStopRequests();
    KeypadArrivals arrivals;
    // The runs finish what they began when a person presses Ctrl-C.
    KeypadRuns runs(arguments, options, report, ChildProcesses::Interrupts::OnlyThisProgram);
    std::set<std::string> taken;
    for (;;) {
        while (runs.FinishEnded()) {
        }
        const int requests = StopRequests();
        if (requests >= 2) {
            Print("%s", StillRunningLine(runs.Running(), options).c_str());
            return kDownloaderFailed;
        }
        if (requests == 1 && runs.running() == 0) break;
        const std::vector<vexo::Keypad> attached = vexo::AttachedKeypads();
        ForgetTheGone(taken, attached, runs.Running());
        if (requests == 0) {
            const auto now = std::chrono::system_clock::now();
            for (const vexo::Keypad& keypad : NewKeypads(attached, taken)) {
                taken.insert(keypad.port);
                runs.Start({keypad.port, keypad.serialNumber, keypad.firmwareVersion}, now);
            }
        }
        arrivals.Wait(kLookAgainAfter);
    }
    return runs.PrintSummary() ? kDownloaderSucceeded : kDownloaderFailed;
}

}  // namespace vexo::downloader
