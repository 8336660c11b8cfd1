#pragma once

#include <cstdint>

#include "bsl/Bsl430.h"
#include "bsl/LoaderSession.h"
#include "RunContext.h"
#include "bsl/TiTxt.h"

namespace vexo::downloader {

// One attempt to put the firmware image of the file at path (as the firmware
// check read it) into the keypad: launch the RAM loader (with one immediate
// second try), erase the image's segments (only those of information memory
// when the loader has just wiped its main flash), write the image, verify
// every block by CRC and restart the keypad, all through the run's loader
// session. Returns 1 when the image was written and verified. The file
// itself is not read again.
int DownloadFirmware(RunContext& run, const char* path, const vexo::titxt::Image& image);

// Erases the segment of each block's first byte, the blocks read at most 512
// bytes at a time and cut at segment boundaries. EraseInfoSegments erases
// only those in information memory.
void EraseFileSegments(vexo::bsl::LoaderSession& loader, const vexo::titxt::Image& image);
void EraseInfoSegments(vexo::bsl::LoaderSession& loader, const vexo::titxt::Image& image);

// 0 when every block's CRC matches the device's, 1 at the first that does
// not.
int VerifyFirmware(vexo::bsl::LoaderSession& loader, const vexo::titxt::Image& image);

// CRC-16/CCITT-FALSE of the block's bytes.
std::uint16_t BlockCrc(const MemoryBlock& block);

// Sends the reset record (twice when the RAM loader is 00.06.05.34); true
// when the first sending succeeded. A failed second sending is reported here;
// after a failed first one the session's last result says why.
bool RestartDevice(vexo::bsl::LoaderSession& loader);

}  // namespace vexo::downloader
