// The typical update (sample firmware 1.0 to 2.0, settings kept) of a virtual
// keypad on the realistic profile, by the shipped ZintalDownloaderUtility as
// a process: with its fixed waits, and with --watch, in one run. Prints the
// median wall time of each, their ratio, and the keypad's own floor: its three
// re-enumerations (into the ROM loader, into the RAM loader, into the
// application) at the profile's time off the bus, plus the transfer (from the
// RAM loader's image to the verified firmware) as the watched runs took it.
//
// usage: vexo_update_bench
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sim/VexoSim.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 3;
constexpr int kReenumerations = 3;
constexpr double kRealisticTimeOffTheBus = 1.0;  // seconds, the profile's

struct Timed {
    double total = 0;     // seconds
    double transfer = 0;  // from "Sending RAM BSL" to "Memory successfully verified", less one re-enumeration
    bool updated = false;
};

// Runs the program with the keypad preloaded; the seconds from the start at
// which each line of its standard output arrived.
std::optional<std::vector<std::pair<double, std::string>>> RunProgram(const std::vector<std::string>& arguments,
                                                                      const fs::path& folder,
                                                                      const std::string& state) {
    int out[2];
    if (::pipe(out) != 0) return std::nullopt;
    const Clock::time_point start = Clock::now();
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::setenv("LD_PRELOAD", VEXOSIM_LIBRARY, 1);
        ::setenv(vexosim::kStateVariable, state.c_str(), 1);
        ::setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
        std::vector<char*> argv;
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::vector<std::pair<double, std::string>> lines;
    std::string pending;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
        const double at = std::chrono::duration<double>(Clock::now() - start).count();
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
            lines.emplace_back(at, pending.substr(0, end));
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    lines.emplace_back(std::chrono::duration<double>(Clock::now() - start).count(), "");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 1) return std::nullopt;
    return lines;
}

double At(const std::vector<std::pair<double, std::string>>& lines, const std::string& start) {
    for (const auto& [at, text] : lines)
        if (text.rfind(start, 0) == 0) return at;
    return 0;
}

std::optional<Timed> TypicalUpdate(const fs::path& folder, bool watch) {
    const std::string state = (folder / "keypad.state").string();
    vexosim::Device device = vexosim::Device::CreateWithFirmware(state, vexosim::ReadTiTxtFile(VEXOSIM_FIRMWARE_V1));
    vexosim::Settings settings = vexosim::FactorySettings();
    settings.led_level = 0x1F;
    settings.serial_number = "SN-4711";
    device.StoreSettings(settings);
    device.SetProfile(vexosim::Profile::Realistic);
    std::vector<std::string> arguments = {ZINTAL_PROGRAM, "-p", "ZINTAL", "-f", VEXOSIM_FIRMWARE_V2};
    if (watch) arguments.push_back("--watch");
    const auto lines = RunProgram(arguments, folder, state);
    if (!lines) return std::nullopt;
    Timed timed;
    timed.total = lines->back().first;
    timed.transfer =
        At(*lines, "Memory successfully verified") - At(*lines, "Sending RAM BSL") - kRealisticTimeOffTheBus;
    timed.updated = device.firmware_version() == "2.0" && device.stored_settings() == settings;
    return timed;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    std::string pattern = (fs::temp_directory_path() / "vexo-update-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("vexo_update_bench: a folder for the keypad");
        return 1;
    }
    const fs::path folder = pattern;
    std::vector<double> fixed, watched, transfers;
    bool ok = true;
    for (int run = 0; run < kRuns && ok; ++run) {
        for (const bool watch : {false, true}) {
            const std::optional<Timed> timed = TypicalUpdate(folder, watch);
            ok = timed && timed->updated;
            if (!ok) {
                std::fprintf(stderr, "vexo_update_bench: the update%s failed\n", watch ? " with --watch" : "");
                break;
            }
            (watch ? watched : fixed).push_back(timed->total);
            if (watch) transfers.push_back(timed->transfer);
            std::printf("run %d %-13s %6.2f s\n", run + 1, watch ? "with --watch" : "fixed waits", timed->total);
        }
    }
    fs::remove_all(folder);
    if (!ok) return 1;
    const double floor = kReenumerations * kRealisticTimeOffTheBus + Median(transfers);
    std::printf("typical update, realistic profile, median of %d runs each:\n", kRuns);
    std::printf("  fixed waits   %6.2f s\n", Median(fixed));
    std::printf("  with --watch  %6.2f s  (%.1fx faster)\n", Median(watched), Median(fixed) / Median(watched));
    std::printf("  the keypad's floor %.2f s: %d re-enumerations of %.1f s and a transfer of %.2f s\n", floor,
                kReenumerations, kRealisticTimeOffTheBus, Median(transfers));
    std::printf("  with --watch over the floor: %.2f s\n", Median(watched) - floor);
    return 0;
}
