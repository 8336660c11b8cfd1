#include "RamLoaderLaunch.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "messages/AccessHint.h"
#include "bsl/ChipMemory.h"
#include "data/DataItems.h"
#include "facts/DeviceFacts.h"
#include "messages/FailureCause.h"
#include "bsl/LoaderResult.h"
#include "console/Console.h"
#include "StepWaits.h"

namespace vexo::downloader {

namespace {

// A rejected password makes the ROM loader mass-erase main flash; the next
// password waits until that erase is surely over.
constexpr std::chrono::milliseconds kWaitAfterRejectedPassword{2000};
// The RAM loader's start makes the device leave the bus and enumerate again
// (about a second); three seconds leave the host time to set it up.
constexpr std::chrono::milliseconds kWaitForRamLoader{3000};

void PrintBanner() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    Print("\n------------------------------------------\n");
    Print("BSL Scripting application %3.2f\n", 1.06);
    Print("The local time is: %02d:%02d on %02d.%02d.%04d\n", local.tm_hour, local.tm_min, local.tm_mday,
          local.tm_mon + 1, local.tm_year + 1900);
    Print("------------------------------------------\n");
}

// Opens the loader of the run's keypad: the first of those on its port.
bool ConnectToLoader(RunContext& run) {
    return run.loader.Open(vexo::bsl::ParseConnectionText(vexo::kLoaderConnection), run.keypad.LoaderPaths()) != 1;
}

MemoryBlock BuiltInPassword() {
    std::vector<char> text = vexo::TerminatedCopy(vexo::kPasswordType, vexo::kPasswordName);
    return vexo::bsl::FirstBlockOfText(text.data(), 32);
}

void SendRamLoader(vexo::bsl::LoaderSession& loader) {
    std::vector<char> image = vexo::TerminatedCopy(vexo::kRamLoaderType, vexo::kRamLoaderName);
    Print("Sending RAM BSL \r\n");
    // A failed load shows in the steps after it too.
    if (loader.WriteText(image.data(), true) != 0)
        ReportLoaderCause("launch: writing the RAM loader into RAM", loader.LastResult());
    loader.LoadPc(chip::kRamLoaderEntry);
    if (!loader.LastResult().ok()) ReportLoaderCause("launch: starting the RAM loader (load PC)", loader.LastResult());
    loader.Close();
}

// "00.CC.AA.PP" from the version string's hex digits.
std::string ReportedVersion(const char* version) {
    if (std::strlen(version) < 35) return version;
    char reported[16];
    std::snprintf(reported, sizeof reported, "00.%c%c.%c%c.%c%c", version[16], version[17], version[25], version[26],
                  version[33], version[34]);
    return reported;
}

// Whether the RAM loader's version string is the built-in version text; a
// mismatch or a failed query is reported.
bool ReportsExpectedVersion(const vexo::bsl::LoaderSession& loader, const char* version) {
    if (std::strcmp(version, "ERROR") == 0) {
        ReportLoaderCause("launch: asking the RAM loader's version", loader.LastResult());
        return false;
    }
    const std::vector<char> expected = vexo::TerminatedCopy(vexo::kLoaderVersionType, vexo::kLoaderVersionName);
    if (!expected.empty() && ReportedVersion(version) == expected.data()) return true;
    ReportCause("launch: asking the RAM loader's version",
                "it reports " + ReportedVersion(version) + ", not " + std::string(expected.data()));
    return false;
}

}  // namespace

bool LaunchRamBSL(RunContext& run, bool& passwordRejected) {
    vexo::bsl::LoaderSession& loader = run.loader;
    PrintBanner();
    if (!ConnectToLoader(run)) {
        ReportLoaderCause("launch: connecting to the ROM loader", loader.LastResult());
        Print("BSL_initialize_BSL: Unable to find device, device may have been unplugged!\r\n");
        HintIfKeypadNotPermitted(vexo::kLoaderProductId);
        return false;
    }
    const MemoryBlock builtInPassword = BuiltInPassword();
    const MemoryBlock defaultPassword = vexo::bsl::BlankPassword();

    if (loader.SendPassword(builtInPassword) != 0) {
        // The loader has wiped its flash; its password is now the blank one.
        // A keypad that holds firmware always refuses the built-in one, so
        // the refusal is a cause only when the blank password fails too.
        const std::string refusal = vexo::bsl::Describe(loader.LastResult());
        passwordRejected = true;
        run.waits.WhileTheChipErases(kWaitAfterRejectedPassword);
        if (loader.SendPassword(defaultPassword) != 0) {
            ReportCause("launch: the built-in password (the blank one follows)", refusal);
            ReportLoaderCause("launch: the blank password", loader.LastResult());
            Print("Password FAILED!\r\n");
            return false;
        }
    }
    Print("Password Sent Successfully\r\n");

    LoaderDeparture departure(run.waits);
    SendRamLoader(loader);
    run.waits.ForRamLoader(departure, kWaitForRamLoader);

    if (!ConnectToLoader(run)) {
        ReportLoaderCause("launch: connecting to the RAM loader", loader.LastResult());
        Print("USB device was unplugged!\r\n");
        HintIfKeypadNotPermitted(vexo::kLoaderProductId);
        return false;
    }
    const std::uint8_t passwordResult = loader.SendPassword(passwordRejected ? defaultPassword : builtInPassword);
    if (passwordResult != 0) ReportLoaderCause("launch: the password for the RAM loader", loader.LastResult());
    if (!ReportsExpectedVersion(loader, loader.VersionText())) {
        Print("Failed to read data from RAM BSL\r\n");
        return false;
    }
    if (passwordResult != 0) {
        Print("Password FAILED after sending RAM BSL!\r\n");
        return false;
    }
    if (loader.EraseSegment(chip::kResetVectorSegmentLast) != 0) {
        ReportLoaderCause("launch: erasing the reset vector's segment", loader.LastResult());
        Print("Failed to erase reset vector\r\n");
    }
    return true;
}

}  // namespace vexo::downloader
