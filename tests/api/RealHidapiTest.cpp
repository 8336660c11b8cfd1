// The library over the hidapi it embeds, with nothing preloaded and no keypad
// attached: every worker keeps retrying its open, and hidapi walks the
// system's device list each time. hidapi's process-wide error string is then
// freed and replaced from many threads at once, which the virtual keypad's
// stand-in for hidapi cannot show.
#include <gtest/gtest.h>

#include <hidapi.h>

#include <atomic>
#include <chrono>
#include <cwchar>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/StdoutCapture.h"
#include "VexoApi.h"

using namespace std::chrono_literals;

namespace {

constexpr int kVid = 0x2047;
constexpr int kPid = 0x09BF;
constexpr int kObjects = 8;
constexpr int kCallerThreads = 4;
constexpr auto kRunFor = 3s;

// What hid_error(NULL) may say after the calls below: success or one of
// hidapi's own reasons, read in full after other threads have gone on.
bool IsAnErrorText(const wchar_t* text) {
    if (text == nullptr) return false;
    const std::wstring copy(text);
    // "Failed to" opens the reasons of a failed open and, in the Windows
    // backend, of a device list that the system would not give (Wine 10:
    // "Failed to get size of HID device interface list"); the last is the
    // Windows backend's, when the system lacks a function it needs (Wine).
    for (const wchar_t* known :
         {L"Success", L"No HID devices", L"Device with requested", L"Failed to", L"Couldn't", L"resolve DLL functions"})
        if (copy.rfind(known, 0) == 0) return true;
    return false;
}

// One caller's round of hidapi's process-wide calls; false when a text that
// hid_error(NULL) handed out did not stay readable.
bool CallerRound() {
    hid_init();
    hid_free_enumeration(hid_enumerate(kVid, kPid));
    if (hid_device* device = hid_open(kVid, kPid, nullptr)) hid_close(device);
    const wchar_t* text = hid_error(nullptr);
    hid_free_enumeration(hid_enumerate(0, 0));
    std::this_thread::yield();
    if (!IsAnErrorText(text)) return false;
    hid_exit();
    return true;
}

TEST(RealHidapi, UnconnectedObjectsBesideCallerThreadsStayWhole) {
    ASSERT_EQ(hid_open(kVid, kPid, nullptr), nullptr) << "a keypad is attached; this test needs none";
    vexotest::StdoutCapture capture;  // the workers' retry lines
    std::vector<std::unique_ptr<VexoApi>> objects;
    for (int i = 0; i < kObjects; ++i) {
        objects.push_back(std::make_unique<VexoApi>());
        EXPECT_FALSE(objects.back()->InitialiseOvrinUSBDevice(kVid, kPid));
    }

    std::atomic<bool> stop{false};
    std::atomic<int> unreadableTexts{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < kCallerThreads; ++i)
        callers.emplace_back([&] {
            while (!stop)
                if (!CallerRound()) ++unreadableTexts;
        });
    // Objects also come and go meanwhile: the destructor ends hidapi.
    for (const auto end = std::chrono::steady_clock::now() + kRunFor; std::chrono::steady_clock::now() < end;) {
        auto passing = std::make_unique<VexoApi>();
        passing->InitialiseOvrinUSBDevice(kVid, kPid);
        std::this_thread::sleep_for(150ms);
    }
    stop = true;
    for (std::thread& caller : callers) caller.join();
    objects.clear();
    capture.Finish();
    EXPECT_EQ(unreadableTexts, 0);
}

}  // namespace
