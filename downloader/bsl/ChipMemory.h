// The memory map of the keypad's MSP430F5529, as the loader layer and the
// firmware check meet it.
#pragma once

#include <cstdint>

namespace vexo::chip {

// Information memory: four 128-byte segments D to A; A, the last, stays
// locked until the loader unlocks it.
inline constexpr std::uint32_t kInfoStart = 0x1800;
inline constexpr std::uint32_t kInfoEnd = 0x1A00;  // exclusive
inline constexpr std::uint32_t kInfoSegmentSize = 128;
inline constexpr std::uint32_t kInfoSegmentAStart = kInfoEnd - kInfoSegmentSize;

// Main flash, in 512-byte segments, running on from 0xFFFF into 0x10000.
inline constexpr std::uint32_t kMainFlashFirst = 0x4400;
inline constexpr std::uint32_t kMainFlashLast = 0x243FF;
inline constexpr std::uint32_t kFlashSegmentSize = 512;
// Where the 20-bit addresses above 64 KB begin: no loader block crosses it.
inline constexpr std::uint32_t k64KBoundary = 0x10000;

// The last segment of the lower flash: the interrupt vectors, the loader's
// password (its last 32 bytes) and the reset vector.
inline constexpr std::uint32_t kPasswordStart = 0xFFE0;
inline constexpr std::uint32_t kResetVectorSegmentLast = 0xFFFF;

// Where the RAM loader starts, once loaded.
inline constexpr std::uint32_t kRamLoaderEntry = 0x2504;

}  // namespace vexo::chip
