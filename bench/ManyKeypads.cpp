// Many keypads at once against one: the wall time of
// "ZintalDownloaderUtility -p ZINTAL -f FIRMWARE --all" updating four
// virtual keypads (a process per keypad) divided by that of the same update
// of one keypad, both by the shipped program over libvexosim.so with the
// realistic timing profile. The reported time is that of the four; the
// counters give the one keypad's time and the ratio (target: at most 1.2).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "keypads/ChildProcesses.h"
#include "sim/VexoSim.h"

namespace {

using namespace vexo::downloader;

namespace fs = std::filesystem;

// count fresh keypads running the older sample firmware, realistic timing,
// in state files of the given name in folder; the variable that names them
// for the simulator.
std::string Keypads(const fs::path& folder, const std::string& name, int count) {
    std::string states;
    for (int n = 1; n <= count; ++n) {
        const std::string state = (folder / (name + std::to_string(n) + ".state")).string();
        vexosim::Device::CreateWithFirmware(state, vexosim::ReadTiTxtFile(VEXOSIM_FIRMWARE_V1))
            .SetProfile(vexosim::Profile::Realistic);
        states += (states.empty() ? "" : ":") + state;
    }
    return states;
}

// Seconds that the program took with arguments over the keypads of states;
// negative when it did not succeed.
double TimedRun(const std::vector<std::string>& arguments, const std::string& states, const std::string& log) {
    setenv(vexosim::kStateVariable, states.c_str(), 1);
    ChildProcesses children;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    if (!children.Start(ZINTAL_PROGRAM, arguments, log, error)) return -1;
    const ChildEnd end = children.WaitForNext();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return end.way == ChildEnd::Way::Exited && end.code == 1 ? took.count() : -1;
}

void FourKeypadsAtOnceAgainstOne(benchmark::State& state) {
    BenchFolder folder("vexo-many-keypads-bench");
    if (!folder.made()) {
        state.SkipWithError("cannot make the bench's folder");
        return;
    }
    setenv("LD_PRELOAD", VEXOSIM_LIBRARY, 1);  // for the runs; this process has its libraries
    const std::vector<std::string> update = {"-p", "ZINTAL", "-f", VEXOSIM_FIRMWARE_V2};
    std::vector<std::string> all = update;
    all.push_back("--all");
    double oneSeconds = 0;
    double ratios = 0;
    int round = 0;
    for (auto _ : state) {
        ++round;
        const double one = TimedRun(update, Keypads(folder.folder(), "one-" + std::to_string(round) + "-", 1),
                                    "one-" + std::to_string(round) + ".log");
        const double four = TimedRun(all, Keypads(folder.folder(), "four-" + std::to_string(round) + "-", 4),
                                     "four-" + std::to_string(round) + ".log");
        if (one <= 0 || four <= 0) {
            state.SkipWithError("an update failed; its log is in the bench's folder");
            break;
        }
        state.SetIterationTime(four);
        oneSeconds += one;
        ratios += four / one;
    }
    unsetenv("LD_PRELOAD");
    if (round > 0) {
        state.counters["one_keypad_s"] = oneSeconds / round;
        state.counters["ratio"] = ratios / round;
    }
}
BENCHMARK(FourKeypadsAtOnceAgainstOne)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
