#include "RamLoaderLaunch.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "AccessHint.h"
#include "Bsl430.h"
#include "ChipMemory.h"
#include "DataItems.h"
#include "DeviceFacts.h"
#include "FailureCause.h"
#include "LoaderResult.h"
#include "Console.h"
#include "StepWaits.h"

namespace vexo::downloader {

namespace {

constexpr int kFamilyF5xx = 3;
constexpr int kComUsb = 2;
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

bool ConnectToLoader() {
    std::string connection = vexo::kLoaderConnection;
    BSL_setFamily(kFamilyF5xx);
    BSL_setCom(kComUsb);
    return BSL_initialize_BSL(connection.data()) != 1;
}

MemoryBlock BuiltInPassword() {
    std::vector<char> text = vexo::TerminatedCopy(vexo::kPasswordType, vexo::kPasswordName);
    return BSL_readTI_Text(text.data(), 32);
}

void SendRamLoader() {
    std::vector<char> image = vexo::TerminatedCopy(vexo::kRamLoaderType, vexo::kRamLoaderName);
    Print("Sending RAM BSL \r\n");
    // A failed load shows in the steps after it too.
    if (BSL_RX_TXT(image.data(), 1) != 0) ReportLoaderCause("launch: writing the RAM loader into RAM");
    BSL_LoadPC(chip::kRamLoaderEntry);
    if (!vexo::bsl::LastLoaderResult().ok()) ReportLoaderCause("launch: starting the RAM loader (load PC)");
    BSL_close_BSL();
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
bool ReportsExpectedVersion(const char* version) {
    if (std::strcmp(version, "ERROR") == 0) {
        ReportLoaderCause("launch: asking the RAM loader's version");
        return false;
    }
    const std::vector<char> expected = vexo::TerminatedCopy(vexo::kLoaderVersionType, vexo::kLoaderVersionName);
    if (!expected.empty() && ReportedVersion(version) == expected.data()) return true;
    ReportCause("launch: asking the RAM loader's version",
                "it reports " + ReportedVersion(version) + ", not " + std::string(expected.data()));
    return false;
}

}  // namespace

bool LaunchRamBSL(bool& passwordRejected) {
    PrintBanner();
    if (!ConnectToLoader()) {
        ReportLoaderCause("launch: connecting to the ROM loader");
        Print("BSL_initialize_BSL: Unable to find device, device may have been unplugged!\r\n");
        HintIfKeypadNotPermitted(vexo::kLoaderProductId);
        return false;
    }
    const MemoryBlock builtInPassword = BuiltInPassword();
    const MemoryBlock defaultPassword = BSL_getDefaultPass();

    if (BSL_RX_Password(builtInPassword) != 0) {
        // The loader has wiped its flash; its password is now the blank one.
        // A keypad that holds firmware always refuses the built-in one, so
        // the refusal is a cause only when the blank password fails too.
        const std::string refusal = vexo::bsl::Describe(vexo::bsl::LastLoaderResult());
        passwordRejected = true;
        WaitWhileTheChipErases(kWaitAfterRejectedPassword);
        if (BSL_RX_Password(defaultPassword) != 0) {
            ReportCause("launch: the built-in password (the blank one follows)", refusal);
            ReportLoaderCause("launch: the blank password");
            Print("Password FAILED!\r\n");
            return false;
        }
    }
    Print("Password Sent Successfully\r\n");

    LoaderDeparture departure;
    SendRamLoader();
    WaitForRamLoader(departure, kWaitForRamLoader);

    if (!ConnectToLoader()) {
        ReportLoaderCause("launch: connecting to the RAM loader");
        Print("USB device was unplugged!\r\n");
        HintIfKeypadNotPermitted(vexo::kLoaderProductId);
        return false;
    }
    const std::uint8_t passwordResult = BSL_RX_Password(passwordRejected ? defaultPassword : builtInPassword);
    if (passwordResult != 0) ReportLoaderCause("launch: the password for the RAM loader");
    if (!ReportsExpectedVersion(BSL_TX_BSL_Version_String())) {
        Print("Failed to read data from RAM BSL\r\n");
        return false;
    }
    if (passwordResult != 0) {
        Print("Password FAILED after sending RAM BSL!\r\n");
        return false;
    }
    if (BSL_eraseSegment(chip::kResetVectorSegmentLast) != 0) {
        ReportLoaderCause("launch: erasing the reset vector's segment");
        Print("Failed to erase reset vector\r\n");
    }
    return true;
}

}  // namespace vexo::downloader
