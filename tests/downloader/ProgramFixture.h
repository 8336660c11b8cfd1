// The fixture of the downloader's process tests: the program and the test
// driver run as processes over the virtual keypad, each test in a folder of
// its own with its own device state files. The keypads run the loader
// variant that CTest names in ZINTAL_TEST_LOADER_VARIANT (each variant has
// CTest entries of its own), the default variant without it. With
// ZINTAL_TEST_WATCH set, every downloader run watches the keypad (--watch),
// and its output must be the same.
#pragma once

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "CauseLines.h"
#include "ExpectedOutput.h"
#include "ProcessRunner.h"
#include "sim/VexoSim.h"

namespace zintaltest {

namespace fs = std::filesystem;

// The block of KnownSettings under title.
inline std::string KnownBlock(const std::string& title) {
    return kRule + title +
           "leds for jack IN 3\r\n"
           "leds for jack OUT a\r\n"
           "Led DIM for jack OUT c\r\n"
           "Led DIM for jack IN 1\r\n"
           "Led Brightness 1f\r\n"
           "Keypad Table 2\r\n"
           "Keycode values : \r\n"
           " 3a  f  0  ff  10  21  32  43  54  65  76  87  98  a9  ba  cb  dc  ed  fe  1 \r\n"
           "Version Number 3.4.1\r\n"
           "Serial Number SN-4711\r\n" +
           kRule;
}

// The record of the test driver when the capture left it as the driver set it.
inline const std::string kUntouchedRecord = kRule +
                                            "Caller's record: \r\n"
                                            "leds for jack IN 0\r\n"
                                            "leds for jack OUT 0\r\n"
                                            "Led DIM for jack OUT 0\r\n"
                                            "Led DIM for jack IN 0\r\n"
                                            "Led Brightness 0\r\n"
                                            "Keypad Table ff\r\n"
                                            "Keycode values : \r\n"
                                            " 0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0 \r\n"
                                            "Version Number caller's version\r\n"
                                            "Serial Number caller's serial\r\n" +
                                            kRule;

inline std::string AsanOptions() {
    // A preloaded library comes before the sanitizer's runtime in the load
    // order, which the address sanitizer refuses unless told.
    const char* current = std::getenv("ASAN_OPTIONS");
    return std::string(current ? current : "") + (current && *current ? ":" : "") + "verify_asan_link_order=0";
}

class Program : public testing::Test {
protected:
    void SetUp() override {
        if (const char* name = std::getenv("ZINTAL_TEST_LOADER_VARIANT")) {
            ASSERT_TRUE(vexosim::ParseLoaderVariant(name, loaderVariant)) << "no loader variant " << name;
        }
        std::string pattern = (fs::temp_directory_path() / "zintal-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory = pattern;
    }
    void TearDown() override {
        // Why the steps failed, beside a test that failed.
        if (HasFailure() && !causes.empty()) std::cout << causes;
        fs::remove_all(directory);
    }

    // A keypad in application mode with KnownSettings stored in its flash.
    vexosim::Device CreateDevice(const std::string& name) {
        vexosim::Device device = vexosim::Device::Create((directory / name).string(), kFirmwareVersion);
        device.StoreSettings(KnownSettings());
        return device;
    }

    // The launch of program with the keypad preloaded over the given state
    // files (none: no preload), in the test's own directory, as user when one
    // is given; the devices that the files hold run loaderVariant.
    ProcessLaunch Launch(const std::string& program, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& states, const passwd* user = nullptr) {
        for (const auto& state : states) {
            if (fs::exists(directory / state)) {
                vexosim::Device((directory / state).string()).SetLoaderVariant(loaderVariant);
            }
        }
        ProcessLaunch launch;
        std::string preload = VEXOSIM_LIBRARY;
        std::string path = program;
        if (user != nullptr) {
            launch.userId = user->pw_uid;
            launch.groupId = user->pw_gid;
            const fs::path copies = CopyForOtherUser({program, VEXO_API_LIBRARY, VEXOSIM_LIBRARY});
            path = (copies / fs::path(program).filename()).string();
            preload = (copies / fs::path(VEXOSIM_LIBRARY).filename()).string();
            launch.environment.push_back({"LD_LIBRARY_PATH", copies.string()});
        }
        launch.terminal = outputOnTerminal;
        launch.argv.push_back(path);
        launch.argv.insert(launch.argv.end(), arguments.begin(), arguments.end());
        launch.workingDirectory = directory.string();
        // The downloader's backups go to the test's own folder.
        launch.environment.push_back({"XDG_STATE_HOME", (directory / "state").string()});
        if (!states.empty()) {
            std::string joined;
            for (const auto& state : states) {
                joined += (joined.empty() ? "" : ":") + (directory / state).string();
            }
            launch.environment.insert(
                launch.environment.end(),
                {{"LD_PRELOAD", preload}, {vexosim::kStateVariable, joined}, {"ASAN_OPTIONS", AsanOptions()}});
        }
        return launch;
    }
    // Another user may not reach the build tree (a clone in a home folder,
    // which is 0700), so it runs copies of the files, with the names that the
    // dynamic linker looks for, in a folder of the test's own; gives that
    // folder. The state files are in the test's folder already.
    fs::path CopyForOtherUser(const std::vector<fs::path>& files) {
        const fs::path copies = directory / "copies";
        fs::create_directories(copies);
        for (const auto& file : files) {
            fs::copy_file(file, copies / file.filename(), fs::copy_options::overwrite_existing);
        }
        return copies;
    }
    ProcessResult Run(const std::string& program, const std::vector<std::string>& arguments,
                      const std::vector<std::string>& states = {}, std::function<bool()> killWhen = {},
                      const passwd* user = nullptr) {
        ProcessLaunch launch = Launch(program, arguments, states, user);
        launch.killWhen = std::move(killWhen);
        ProcessResult result = RunProcess(launch);
        lastCauses = TakeCauseLines(result.err);
        causes += lastCauses;
        EXPECT_FALSE(result.timedOut) << program << " did not end";
        EXPECT_EQ(result.err, "") << program << " wrote to standard error";
        return result;
    }
    ProcessResult RunDownloader(const std::vector<std::string>& arguments, const std::vector<std::string>& states = {},
                                std::function<bool()> killWhen = {}) {
        return Run(ZINTAL_PROGRAM, DownloaderArguments(arguments), states, std::move(killWhen));
    }
    // The arguments of a downloader run, with --watch first when the CTest
    // entry asks for it (where no original option can take it as a value).
    static std::vector<std::string> DownloaderArguments(const std::vector<std::string>& arguments) {
        if (std::getenv("ZINTAL_TEST_WATCH") == nullptr) return arguments;
        std::vector<std::string> watching = {"--watch"};
        watching.insert(watching.end(), arguments.begin(), arguments.end());
        return watching;
    }
    // A user without root's rights, with the test's folder opened to it: the
    // state files (root's, mode 0644) it may read but not write. Null when
    // there is none.
    const passwd* UnprivilegedUser() {
        const passwd* nobody = getpwnam("nobody");
        EXPECT_NE(nobody, nullptr) << "no user 'nobody' to run as";
        if (nobody != nullptr)
            fs::permissions(directory, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                           fs::perms::others_read | fs::perms::others_exec);
        return nobody;
    }
    ProcessResult RunDownloaderUnprivileged(const std::vector<std::string>& arguments,
                                            const std::vector<std::string>& states) {
        const passwd* user = UnprivilegedUser();
        if (user == nullptr) return {};
        return Run(ZINTAL_PROGRAM, arguments, states, {}, user);
    }
    ProcessResult RunDriver(const std::vector<std::string>& arguments, const std::vector<std::string>& states) {
        return Run(ZINTAL_TEST_DRIVER, arguments, states);
    }

    // The library's lines for a connection to the keypad's application, with
    // the texts that the device gives.
    std::string LibraryConnects(const std::string& state) {
        const ProcessResult strings = RunDriver({"hid-strings", "2495"}, {state});
        EXPECT_EQ(strings.exitCode, 0) << "the keypad's texts cannot be read";
        const auto newline = strings.out.find('\n');
        const std::string manufacturer = strings.out.substr(0, newline);
        const std::string product = strings.out.substr(newline + 1, strings.out.size() - newline - 2);
        return "called constructer\r\nvid 8263 pid 2495\r\nvid 8263 pid 2495 \r\nmanufacture " + manufacturer +
               "\r\nproduct " + product + "\r\nConnected\r\n";
    }

    // Waits until the probe finds a device again after a switch, then gives
    // that probe's result; the bound is generous, a slow machine still passes.
    ProcessResult ProbeWhenBack(const std::vector<std::string>& states) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            ProcessResult probe = RunDriver({"probe"}, states);
            if (probe.out != "ERR: 0 Devices?result 0\r\n" || std::chrono::steady_clock::now() > deadline) {
                return probe;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    // Sends the keypad of state into its bootstrap loader.
    void PutIntoLoader(const std::string& state) {
        const ProcessResult capture = RunDriver({"capture", "0"}, {state});
        ASSERT_NE(capture.out.find("result 1\r\n"), std::string::npos) << capture.out;
        ASSERT_EQ(ProbeWhenBack({state}).out, kProbeLoader + "result 512\r\n");
    }

    fs::path directory;
    std::string causes;      // the cause lines of every program this test ran
    std::string lastCauses;  // those of the last one
    vexosim::LoaderVariant loaderVariant = vexosim::LoaderVariant::Strict;
    // The programs' standard output is a terminal, not a pipe.
    bool outputOnTerminal = false;
};

}  // namespace zintaltest
