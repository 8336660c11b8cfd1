#include "DryRun.h"

#include <algorithm>
#include <optional>

#include "console/Console.h"
#include "device/KeypadList.h"
#include "messages/LibraryLines.h"
#include "update/LoaderGuard.h"
#include "update/UpdateRun.h"
#include "text/WideText.h"

namespace vexo::downloader {

namespace {

const vexo::Keypad* AttachedOn(const std::vector<vexo::Keypad>& attached, const std::string& port) {
    const auto found =
        std::find_if(attached.begin(), attached.end(), [&](const vexo::Keypad& k) { return k.port == port; });
    return found == attached.end() ? nullptr : &*found;
}

DryRunVerdict VerdictFor(const DownloaderOptions& options, const vexo::Keypad* keypad) {
    if (keypad == nullptr) return {"its run would fail: no keypad is attached there", false};
    if (options.version_only == 1) {
        if (keypad->inLoader) return {"its run would fail: a keypad in its loader has no settings to show", false};
        return {"its settings would be shown", true};
    }
    if (!GuardLetsChange(keypad->port))
        return {
            "it would be refused: this build carries only the stand-in RAM loader, which runs on the virtual "
            "keypad alone",
            false};
    return {"it would be updated with " + vexo::FileNameText(options.file_name), true};
}

}  // namespace

std::string DryRunLine(const KeypadToUpdate& keypad, bool attached, bool inLoader, const DryRunVerdict& verdict) {
    std::string line = "Dry run: keypad at " + keypad.port;
    if (attached) {
        line += ", serial number " + (keypad.serialNumber.empty() ? "unknown" : "\"" + keypad.serialNumber + "\"");
        line += inLoader ? ", in its loader" : ", firmware " + keypad.firmwareVersion;
    }
    return line + ": " + verdict.what + "\r\n";
}

int RunDryRun(const DownloaderOptions& options, const KeypadOptions& keypadOptions) {
    std::optional<vexo::titxt::Image> image;
    if (!UpdateMayStart(options, image)) return kDownloaderFailed;
    std::vector<vexo::Keypad> attached = vexo::AttachedKeypads();
    ReadIdentitiesQuietly(attached);
    const std::vector<KeypadToUpdate> chosen = ChosenKeypads(keypadOptions, attached);
    std::size_t goingOn = 0;
    for (const KeypadToUpdate& keypad : chosen) {
        const vexo::Keypad* found = AttachedOn(attached, keypad.port);
        const DryRunVerdict verdict = VerdictFor(options, found);
        Print("%s", DryRunLine(keypad, found != nullptr, found != nullptr && found->inLoader, verdict).c_str());
        if (verdict.wouldGoOn) ++goingOn;
    }
    if (chosen.empty()) Print("Dry run: no attached keypad fits the choice\r\n");
    Print("Dry run: %zu of %zu keypads would go on; nothing was changed\r\n", goingOn, chosen.size());
    return !chosen.empty() && goingOn == chosen.size() ? kDownloaderSucceeded : kDownloaderFailed;
}

}  // namespace vexo::downloader
