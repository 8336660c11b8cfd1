// Helpers of the simulator's tests: a state file per test, the host's side of
// the framed protocol, and a handle that closes itself.
#pragma once

#include <gtest/gtest.h>
#include <hidapi.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sim/VexoSim.h"

namespace vexosim::test {

using Bytes = std::vector<std::uint8_t>;
using HostReport = std::array<std::uint8_t, 64>;

// A state file path of this test alone, removed when the test ends.
class TempState {
public:
    explicit TempState(const std::string& tag = "") {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name() + tag;
        for (char& c : name)
            if (c == '/') c = '_';
        path_ = testing::TempDir() + "vexosim-" + name + "-" + std::to_string(::getpid()) + ".state";
        std::remove(path_.c_str());
    }
    ~TempState() { std::remove(path_.c_str()); }
    TempState(const TempState&) = delete;
    TempState& operator=(const TempState&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The host's encoding of a command: 3F 40 and up to 62 frame bytes per report.
inline std::vector<HostReport> CommandReports(std::uint8_t type, const Bytes& payload) {
    static const char hex[] = "0123456789ABCDEF";
    Bytes frame = {0x02, static_cast<std::uint8_t>(hex[type >> 4]), static_cast<std::uint8_t>(hex[type & 15]),
                   static_cast<std::uint8_t>(hex[(payload.size() >> 4) & 15]),
                   static_cast<std::uint8_t>(hex[payload.size() & 15])};
    frame.insert(frame.end(), payload.begin(), payload.end());
    frame.push_back(0x03);
    std::uint8_t sum = 0;
    for (std::uint8_t b : frame) sum ^= b;
    frame.push_back(sum);
    std::vector<HostReport> reports;
    for (std::size_t at = 0; at < frame.size(); at += 62) {
        HostReport r{};
        r[0] = 0x3F;
        r[1] = 0x40;
        for (std::size_t i = 0; i < 62 && at + i < frame.size(); ++i) r[2 + i] = frame[at + i];
        reports.push_back(r);
    }
    return reports;
}

// A report as the device sends it: the given leading bytes, zeros up to 64.
inline HostReport Padded(const Bytes& bytes) {
    HostReport r{};
    for (std::size_t i = 0; i < bytes.size() && i < r.size(); ++i) r[i] = bytes[i];
    return r;
}

// The payload of an answer report (3F n STX t t l l payload ETX sum).
inline Bytes AnswerPayload(const HostReport& r) {
    const std::size_t n = r[1];
    if (n < 7 || n > 62) return {};
    return Bytes(r.begin() + 7, r.begin() + static_cast<long>(n));
}

class Handle {
public:
    explicit Handle(hid_device* device) : dev(device) {}
    ~Handle() {
        if (dev) hid_close(dev);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    hid_device* get() const { return dev; }
    explicit operator bool() const { return dev != nullptr; }

private:
    hid_device* dev;
};

inline std::string Narrow(const wchar_t* text) {
    std::string s;
    for (; text && *text; ++text) s.push_back(static_cast<char>(*text));
    return s;
}

}  // namespace vexosim::test
