// Soak runs against the virtual keypad, in process: connection cycles of
// VexoApi (construct, connect, one command, destroy) and whole updates in a
// row (RunUpdate), checking that open file descriptors, threads and memory
// stay flat. The counts come from the command line:
//   vexo_soak_tests [--cycles N] [--updates N] [gtest options]
// The test suite runs a short soak; the target "soak" runs the long one.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "options/DownloaderOptions.h"
#include "support/StdoutCapture.h"
#include "support/TestFiles.h"
#include "update/UpdateRun.h"
#include "VexoApi.h"
#include "sim/VexoSim.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' runtimes keep freed memory and shadow of their own, so the
// resident size says nothing there; the address sanitizer's leak check at
// exit stands in for it.
constexpr bool kCheckMemory = false;
#else
constexpr bool kCheckMemory = true;
#endif

namespace {

using vexo::downloader::DownloaderOptions;
using vexo::downloader::kDownloaderSucceeded;
using vexo::downloader::KeypadReadings;
using vexo::downloader::RunUpdate;

using namespace std::chrono_literals;

int cycleCount = 100;
int updateCount = 2;

struct Usage {
    int fds = 0;
    int threads = 0;
    long rssKb = 0;
};

long StatusField(const char* name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(name);
    while (std::getline(status, line))
        if (line.compare(0, length, name) == 0 && line.size() > length && line[length] == ':')
            return std::strtol(line.c_str() + length + 1, nullptr, 10);
    return -1;
}

Usage Measure() {
    Usage usage;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++usage.fds;
    usage.threads = static_cast<int>(StatusField("Threads"));
    usage.rssKb = StatusField("VmRSS");
    return usage;
}

// A worker that overran its destructor's wait ends on its own shortly after;
// wait for the thread count to come back, with a generous bound.
Usage MeasureSettled(const Usage& baseline) {
    Usage usage = Measure();
    for (auto end = std::chrono::steady_clock::now() + 10s;
         (usage.threads > baseline.threads || usage.fds > baseline.fds) && std::chrono::steady_clock::now() < end;
         usage = Measure())
        std::this_thread::sleep_for(50ms);
    return usage;
}

void Report(const char* what, const Usage& before, const Usage& after) {
    std::printf("%s: fds %d -> %d, threads %d -> %d, RSS %ld kB -> %ld kB\n", what, before.fds, after.fds,
                before.threads, after.threads, before.rssKb, after.rssKb);
    std::fflush(stdout);
}

class Soak : public testing::Test {
protected:
    void UseDevice(vexosim::Device created) {
        device = std::move(created);
        setenv(vexosim::kStateVariable, device.path().c_str(), 1);
        // The backups of the captured settings go to the test's own folder.
        setenv("XDG_STATE_HOME", folder.File("state").c_str(), 1);
    }

    vexotest::TempFolder folder;
    vexosim::Device device = vexosim::Device::Create(folder.File("unused.state"));
};

// One connection's whole life; true when the keypad answered.
bool ConnectionCycle() {
    vexotest::StdoutCapture quiet;
    VexoApi api;
    if (!api.InitialiseOvrinUSBDevice(vexosim::kVendorId, vexosim::kApplicationProductId)) return false;
    DEVICE_INFO info;
    return api.GetDeviceStatus(&info, 3000) == 0 && info.version == "1.0";
}

TEST_F(Soak, ConnectionCycles) {
    UseDevice(vexosim::Device::Create(folder.File("keypad.state"), "1.0"));
    // The first cycles load what stays loaded (udev, the sanitizers' pools).
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(ConnectionCycle()) << "warm-up cycle " << i;
    const Usage before = MeasureSettled(Measure());
    int failed = 0;
    for (int i = 0; i < cycleCount; ++i)
        if (!ConnectionCycle()) ++failed;
    const Usage after = MeasureSettled(before);
    Report("connection cycles", before, after);
    EXPECT_EQ(failed, 0) << "of " << cycleCount << " cycles";
    EXPECT_EQ(after.fds, before.fds);
    EXPECT_EQ(after.threads, before.threads);
    if (kCheckMemory) {
        EXPECT_LT(after.rssKb - before.rssKb, 4096) << "kB grown over " << cycleCount << " cycles";
    }
}

// One whole update; true when it succeeded and the keypad runs the firmware.
bool WholeUpdate(const vexosim::Device& keypad) {
    DownloaderOptions options;
    std::snprintf(options.product, sizeof options.product, "ZINTAL");
    std::snprintf(options.file_name, sizeof options.file_name, "%s", VEXOSIM_FIRMWARE_V2);
    options.delay_seconds = 0;
    options.retry_count = 1;
    vexotest::StdoutCapture capture;
    KeypadReadings readings;
    const int exitCode = RunUpdate(options, {}, readings);
    const std::string out = capture.Finish();
    const bool restored = out.find("Device Information after values restored: \r\n") != std::string::npos;
    EXPECT_TRUE(restored) << out;
    return exitCode == kDownloaderSucceeded && restored && keypad.firmware_version() == "2.0" &&
           keypad.mode() == vexosim::Mode::Application;
}

TEST_F(Soak, WholeUpdates) {
    UseDevice(
        vexosim::Device::CreateWithFirmware(folder.File("keypad.state"), vexosim::ReadTiTxtFile(VEXOSIM_FIRMWARE_V1)));
    ASSERT_TRUE(WholeUpdate(device)) << "warm-up update";
    const Usage before = MeasureSettled(Measure());
    int failed = 0;
    for (int i = 0; i < updateCount; ++i)
        if (!WholeUpdate(device)) ++failed;
    const Usage after = MeasureSettled(before);
    Report("whole updates", before, after);
    EXPECT_EQ(failed, 0) << "of " << updateCount << " updates";
    EXPECT_EQ(after.fds, before.fds);
    EXPECT_EQ(after.threads, before.threads);
    if (kCheckMemory) {
        EXPECT_LT(after.rssKb - before.rssKb, 4096) << "kB grown over " << updateCount << " updates";
    }
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--cycles") == 0) {
            cycleCount = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--updates") == 0) {
            updateCount = std::atoi(argv[i + 1]);
        } else {
            std::fprintf(stderr, "unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    return RUN_ALL_TESTS();
}
