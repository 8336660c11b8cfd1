/*
 * Carries out one firmware update over the run's loader session: launch the RAM loader, erase,
 * write, verify, restart. The order matters, since flash must be erased before it is written, and
 * the restart makes the keypad leave the loader. Failed erases and writes are reported but do not
 * end the attempt; the CRC comparison decides whether it succeeded. Erasing and verifying both
 * walk the image through the session's single read position, so each opens the image, reads it to
 * the end or to a failure, and closes it again.
 */
#include "FirmwareTransfer.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bsl/Crc16.h"
#include "data/DataItems.h"
#include "messages/FailureCause.h"
#include "bsl/LoaderResult.h"
#include "console/Console.h"
#include "messages/ProgressLine.h"
#include "RamLoaderLaunch.h"
#include "bsl/TiTxt.h"
#include "text/WideText.h"

namespace vexo::downloader {

namespace {

// Only the segment of a block's first byte is erased, so a block reaching beyond that segment
// would leave the rest unerased.
constexpr int kEraseBlockBytes = 512;
constexpr int kVerifyBlockBytes = 5000;

// The digits are a minimum width, padded with zeros: 0x4400 with 5 digits gives "0x04400".
std::string Hex(std::uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(value));
    return text;
}

std::string BlockName(const MemoryBlock& block) {
    return "block " + Hex(block.startAddress, 5) + " (" + std::to_string(block.numberOfBytes) + " bytes)";
}

// Gives the keypad's CRC of the block, or -1 after reporting why the check failed. No 16-bit CRC
// equals -1, so the caller sees a mismatch without a test of its own.
int DeviceCrc(vexo::bsl::LoaderSession& loader, const MemoryBlock& block) {
    if (loader.CheckCrc(block.startAddress, block.numberOfBytes) != 0) {
        ReportLoaderCause("verifying the firmware: the CRC check of " + BlockName(block), loader.LastResult());
        return -1;
    }
    const BSLReplyRecord& reply = loader.LastReply();
    // The low byte comes first: 0x34 in byte 5 and 0x12 in byte 6 make 52 + 256 * 18 = 4660, or
    // 0x1234.
    return reply.bytes[5] + 256 * reply.bytes[6];
}

}  // namespace

std::uint16_t BlockCrc(const MemoryBlock& block) {
    vexo::Crc16 crc;
    // Stops at BSL_MEMORY_BLOCK_BYTES even when the block claims to hold more.
    for (std::uint32_t i = 0; i < block.numberOfBytes && i < BSL_MEMORY_BLOCK_BYTES; ++i) crc.Add(block.data[i]);
    return crc.Value();
}

namespace {

// The erases that failed, reported once for the whole step: the first
// failure's cause, and how many there were.
struct EraseFailures {
    int count = 0;
    int failed = 0;
    std::uint32_t firstAddress = 0;
    vexo::bsl::LoaderResult firstCause;

    void Note(std::uint32_t address, bool erased, const vexo::bsl::LoaderResult& cause) {
        ++count;
        // The failure counter goes up only when the erase failed, and only the first failure gets
        // past this line. With three erases of which the last two fail, count is 3, failed is 2
        // and the address kept is that of the second.
        if (erased || failed++ != 0) return;
        firstAddress = address;
        firstCause = cause;
    }
    void Report() const {
        if (failed == 0) return;
        ReportCause("erasing the firmware's segments", std::to_string(failed) + " of " + std::to_string(count) +
                                                           " failed, the first at " + Hex(firstAddress, 5) + ": " +
                                                           Describe(firstCause));
    }
};

// Erases the segment of each block's first byte where wanted says so.
void EraseSegmentsWhere(vexo::bsl::LoaderSession& loader, const vexo::titxt::Image& image,
                        bool (*wanted)(std::uint32_t address)) {
    loader.OpenImageForRead(image);
    EraseFailures failures;
    while (loader.MoreToRead()) {
        // Reading moves on to the next block, so this must come before the filter, or a skipped
        // block would repeat forever.
        const MemoryBlock block = loader.ReadBlock(kEraseBlockBytes);
        if (!wanted(block.startAddress)) continue;
        const bool erased = loader.EraseSegment(block.startAddress) == 0;
        // The result is taken right after its own erase, before the next call on the session can
        // replace it.
        failures.Note(block.startAddress, erased, loader.LastResult());
    }
    loader.CloseRead();
    failures.Report();
}

bool AnySegment(std::uint32_t) { return true; }

}  // namespace

void EraseFileSegments(vexo::bsl::LoaderSession& loader, const vexo::titxt::Image& image) {
    EraseSegmentsWhere(loader, image, AnySegment);
}

void EraseInfoSegments(vexo::bsl::LoaderSession& loader, const vexo::titxt::Image& image) {
    EraseSegmentsWhere(loader, image, vexo::titxt::IsInfoMemory);
}

int VerifyFirmware(vexo::bsl::LoaderSession& loader, const vexo::titxt::Image& image) {
    loader.OpenImageForRead(image);
    const std::size_t total = image.DataBytes();
    ProgressLine progress("Verifying");
    std::size_t done = 0;
    while (loader.MoreToRead()) {
        const MemoryBlock block = loader.ReadBlock(kVerifyBlockBytes);
        const int deviceCrc = DeviceCrc(loader, block);
        // A failed check arrives as -1 and has already been reported, so the cause below is added
        // only for a real CRC that differs.
        if (deviceCrc != BlockCrc(block)) {
            if (deviceCrc >= 0)
                ReportCause("verifying the firmware", BlockName(block) + ": the keypad's CRC is " + Hex(deviceCrc, 4) +
                                                          ", the file's " + Hex(BlockCrc(block), 4));
            loader.CloseRead();
            return 1;
        }
        done += block.numberOfBytes;
        // The larger of the two is passed as the total, so progress never exceeds it.
        progress.Show(done, std::max(done, total));
    }
    loader.CloseRead();
    return 0;
}

namespace {

// The image written, with its progress on a terminal.
void SendFirmware(vexo::bsl::LoaderSession& loader, const vexo::titxt::Image& image) {
    ProgressLine progress("Sending");
    // A failed write is only reported here. The caller goes on to verify, which finds whatever did
    // not reach the flash.
    if (loader.WriteImage(image, true, {ProgressLine::ShowWrite, &progress}) != 0)
        ReportLoaderCause("writing the firmware", loader.LastResult());
}

// A keypad that the first reset record restarted has left the bus, so the
// second one finds it gone.
bool KeypadLeft(const vexo::bsl::LoaderResult& result) {
    return result.outcome == vexo::bsl::LoaderOutcome::kSendFailed ||
           result.outcome == vexo::bsl::LoaderOutcome::kDeviceGone;
}

}  // namespace

bool RestartDevice(vexo::bsl::LoaderSession& loader) {
    Print("Resetting Device...\r\nStarting application\r\n");
    std::vector<char> record = vexo::TerminatedCopy(vexo::kResetRecordType, vexo::kResetRecordName);
    // The first sending decides the result. Its failure is left unreported so that the caller can
    // read the cause from the session.
    if (loader.WriteText(record.data(), true) != 0) return false;
    // The launch accepted only a loader of the built-in version, 00.06.05.34,
    // which takes the reset record a second time.
    if (loader.WriteText(record.data(), true) != 0 && !KeypadLeft(loader.LastResult()))
        ReportLoaderCause("restarting the keypad: the reset record again", loader.LastResult());
    return true;
}

// Returns 1 for success and 0 for failure, the reverse of VerifyFirmware, whose 0 means that all
// blocks matched.
int DownloadFirmware(RunContext& run, const char* path, const vexo::titxt::Image& image) {
    vexo::bsl::LoaderSession& loader = run.loader;
    bool passwordRejected = false;
    if (!LaunchRamBSL(run, passwordRejected)) {
        // The session is closed before the second launch, so that it does not start on the one
        // that just failed.
        loader.Close();
        Print("Unsuccessful in starting the BSL. Restarting. \r\n");
        if (!LaunchRamBSL(run, passwordRejected)) {
            Print("Unsuccessful in erassing memeory...quitting \r\n");
            return 0;
        }
    }
    // A rejected password makes the loader wipe main flash by itself, so only the information
    // memory segments still need erasing. Otherwise nothing has been erased yet, and each segment
    // that the image touches must be.
    if (!passwordRejected) {
        Print("Erasing memory segments \r\n");
        EraseFileSegments(loader, image);
    } else {
        // The loader's mass erase keeps information memory.
        EraseInfoSegments(loader, image);
    }
    Print("Sending %s\r\n", vexo::FileNameText(path).c_str());
    SendFirmware(loader, image);
    Print("Firmware Sent\r\n");
    Print("Verifying memory\r\n");
    // A mismatch ends the attempt before the reset record is sent, so this function does not start
    // an image that failed verification.
    if (VerifyFirmware(loader, image) != 0) {
        Print("Memory verification error\r\n");
        return 0;
    }
    Print("Memory successfully verified\r\n");
    // The image stands written and verified either way; a keypad that did not
    // restart shows when the run reconnects to it.
    if (!RestartDevice(loader)) ReportLoaderCause("restarting the keypad: the reset record", loader.LastResult());
    return 1;
}

}  // namespace vexo::downloader
