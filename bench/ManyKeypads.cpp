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

#include "ChildProcesses.h"
#include "VexoSim.h"

namespace {

using namespace vexo::downloader;

namespace fs = std::filesystem;

// The bench's own folder, made its working folder (where the runs' log files
// go) and the runs' state directory (their backups), removed at the end.
class BenchFolder {
public:
    BenchFolder() {
        std::string pattern = (fs::temp_directory_path() / "vexo-many-keypads-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return;
        path = pattern;
        previous = fs::current_path();
        fs::current_path(path);
        setenv("XDG_STATE_HOME", (path / "state").c_str(), 1);
    }
    ~BenchFolder() {
        if (path.empty()) return;
        fs::current_path(previous);
        fs::remove_all(path);
    }
    bool made() const { return !path.empty(); }
    // count fresh keypads running the older sample firmware, realistic
    // timing, in state files of the given name; the variable that names them
    // for the simulator.
    std::string Keypads(const std::string& name, int count) const {
        std::string states;
        for (int n = 1; n <= count; ++n) {
            const std::string state = (path / (name + std::to_string(n) + ".state")).string();
            vexosim::Device::CreateWithFirmware(state, vexosim::ReadTiTxtFile(VEXOSIM_FIRMWARE_V1))
                .SetProfile(vexosim::Profile::Realistic);
            states += (states.empty() ? "" : ":") + state;
        }
        return states;
    }

private:
    fs::path path;
    fs::path previous;
};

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
    BenchFolder folder;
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
        const double one = TimedRun(update, folder.Keypads("one-" + std::to_string(round) + "-", 1),
                                    "one-" + std::to_string(round) + ".log");
        const double four = TimedRun(all, folder.Keypads("four-" + std::to_string(round) + "-", 4),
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
