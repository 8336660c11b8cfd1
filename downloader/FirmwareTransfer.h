#pragma once

#include <cstdint>

#include "Bsl430.h"

// One attempt to put a firmware file into the keypad: launch the RAM loader
// (with one immediate second try), erase the file's segments (only those of
// information memory when the loader has just wiped its main flash), write
// the file, verify every block by CRC and restart the keypad. Returns 1 when
// the file was written and verified.
int DownloadFirmware(const char* path);

// Erases the segment of each block's first byte, the blocks read at most 512
// bytes at a time and cut at segment boundaries; -2 when the file cannot be
// opened, else 0. EraseInfoSegments erases only those in information memory.
int EraseFileSegments(const char* path);
int EraseInfoSegments(const char* path);

// 0 when every block's CRC matches the device's, 1 at the first that does
// not, -2 when the file cannot be opened.
int VerifyFirmware(const char* path);

// CRC-16/CCITT-FALSE of the block's bytes.
std::uint16_t BlockCrc(const MemoryBlock& block);

// Sends the reset record (twice when the RAM loader is 00.06.05.34); true
// when the first sending succeeded.
bool RestartDevice();
