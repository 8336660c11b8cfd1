// Helpers of the loader tests: the host's side of the loader transport
// (3F NL <core>), the answers the loaders give, and the RAM loader image
// that the host writes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/Port.h"
#include "SimTestSupport.h"
#include "sim/VexoSim.h"

namespace vexosim::test {

struct RecordingPort : Port {
    void SendInputReport(const Report& report) override { sent.push_back(report); }
    void Busy(std::uint32_t micros) override { busyMicros += micros; }
    void Reenumerate(std::uint16_t productId) override { reenumeratedAs = productId; }
    void Vanish() override { vanished = true; }

    std::vector<Report> sent;
    std::uint32_t busyMicros = 0;
    std::optional<std::uint16_t> reenumeratedAs;
    bool vanished = false;
};

inline HostReport LoaderReport(const Bytes& core) {
    HostReport r{};
    r[0] = 0x3F;
    r[1] = static_cast<std::uint8_t>(core.size());
    for (std::size_t i = 0; i < core.size() && i < 62; ++i) r[2 + i] = core[i];
    return r;
}

inline HostReport MessageAnswer(std::uint8_t message) { return Padded({0x3F, 0x02, 0x3B, message}); }

inline HostReport DataAnswer(const Bytes& data) {
    Bytes bytes = {0x3F, static_cast<std::uint8_t>(1 + data.size()), 0x3A};
    bytes.insert(bytes.end(), data.begin(), data.end());
    return Padded(bytes);
}

// Core commands with a 24-bit address (and a 16-bit length). Each is made
// at its whole size, then filled: GCC 12 takes an insert into a vector of a
// few bytes for a copy out of its bounds (-Warray-bounds at -O3).
inline Bytes AddressCommand(std::uint8_t code, std::uint32_t address, const Bytes& rest = {}) {
    Bytes core(4 + rest.size());
    core[0] = code;
    core[1] = static_cast<std::uint8_t>(address);
    core[2] = static_cast<std::uint8_t>(address >> 8);
    core[3] = static_cast<std::uint8_t>(address >> 16);
    std::copy(rest.begin(), rest.end(), core.begin() + 4);
    return core;
}
inline Bytes RangeCommand(std::uint8_t code, std::uint32_t address, std::uint32_t length) {
    return AddressCommand(code, address, {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8)});
}
inline Bytes PasswordCommand(const Bytes& password) {
    Bytes core(1 + password.size());
    core[0] = 0x11;
    std::copy(password.begin(), password.end(), core.begin() + 1);
    return core;
}
inline const Bytes kBlankPassword(32, 0xFF);

// The RAM loader image the downloader carries, as RX data block fast
// commands of at most 58 bytes each.
inline FirmwareImage RamLoaderImage() { return ReadTiTxtFile(VEXOSIM_RAM_LOADER_STANDIN); }

inline std::vector<Bytes> FastWrites(const FirmwareImage& image) {
    std::vector<Bytes> commands;
    for (const FirmwareSection& s : image.sections) {
        for (std::size_t at = 0; at < s.bytes.size(); at += 58) {
            const std::size_t n = std::min<std::size_t>(58, s.bytes.size() - at);
            commands.push_back(AddressCommand(
                0x1B, s.address + static_cast<std::uint32_t>(at),
                Bytes(s.bytes.begin() + static_cast<long>(at), s.bytes.begin() + static_cast<long>(at + n))));
        }
    }
    return commands;
}

}  // namespace vexosim::test
