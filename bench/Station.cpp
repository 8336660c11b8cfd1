// The station (ZintalDownloaderUtility --station) over virtual keypads with
// the realistic timing profile, by the shipped program over libvexosim.so:
//  - ArrivalToFirstCommand: from a keypad's arrival on the bus to the first
//    report it takes (the station's status read) and to its run's start
//    (its log created); target under 0.5 s.
//  - EightPluggedAtOnceAgainstOne: from the arrival to the end of every run
//    (each keypad back in its application with the new firmware and its
//    line printed) for eight keypads plugged at once, against one; target
//    at most 1.2.
// Both with --watch, which ends each wait as soon as the keypad is there.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchFolder.h"
#include "sim/VexoSim.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// count unplugged keypads running the older firmware, realistic timing, and
// the variable that names them for the simulator.
std::vector<vexosim::Device> Keypads(const std::string& name, int count, std::string& states) {
    std::vector<vexosim::Device> keypads;
    states.clear();
    for (int n = 1; n <= count; ++n) {
        const std::string state = (fs::current_path() / (name + std::to_string(n) + ".state")).string();
        keypads.push_back(vexosim::Device::CreateWithFirmware(state, vexosim::ReadTiTxtFile(VEXOSIM_FIRMWARE_V1)));
        keypads.back().SetProfile(vexosim::Profile::Realistic);
        keypads.back().Unplug();
        states += (states.empty() ? "" : ":") + state;
    }
    return keypads;
}

// The station over the keypads of states, its output into outFile.
class RunningStation {
public:
    RunningStation(const std::string& states, const std::string& outFile) : out(outFile) {
        setenv(vexosim::kStateVariable, states.c_str(), 1);
        setenv("LD_PRELOAD", VEXOSIM_LIBRARY, 1);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> arguments = {ZINTAL_PROGRAM,      "-p", "ZINTAL",   "-f",
                                              VEXOSIM_FIRMWARE_V2, "-w", "--station"};
        std::vector<char*> pointers;
        for (std::string& argument : arguments) pointers.push_back(argument.data());
        pointers.push_back(nullptr);
        if (posix_spawn(&pid, ZINTAL_PROGRAM, &actions, nullptr, pointers.data(), environ) != 0) pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        unsetenv("LD_PRELOAD");
    }
    ~RunningStation() {
        if (pid == 0) return;
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    bool started() const { return pid != 0; }
    // The station's lines so far that end a keypad's run.
    int EndedRuns() const {
        std::ifstream file(out);
        std::stringstream text;
        text << file.rdbuf();
        int lines = 0;
        for (std::string line; std::getline(text, line);) lines += line.rfind("Keypad at ", 0) == 0;
        return lines;
    }

private:
    std::string out;
    pid_t pid = 0;
};

bool LogExists() {
    for (const auto& entry : fs::directory_iterator(fs::current_path()))
        if (entry.path().extension() == ".log") return true;
    return false;
}

// Waits for done, at most a minute; the seconds since start, negative when
// it did not come.
template <class Done>
double SecondsUntil(Clock::time_point start, Done done) {
    while (!done()) {
        if (Clock::now() - start > std::chrono::minutes(1)) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void ArrivalToFirstCommand(benchmark::State& state) {
    BenchFolder folder("vexo-station-bench");
    if (!folder.made()) return state.SkipWithError("cannot make the bench's folder");
    double toLog = 0;
    int round = 0;
    for (auto _ : state) {
        ++round;
        std::string states;
        std::vector<vexosim::Device> keypads = Keypads("arrival-" + std::to_string(round) + "-", 1, states);
        const RunningStation station(states, "arrival-" + std::to_string(round) + ".out");
        if (!station.started()) return state.SkipWithError("the station did not start");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // settled, waiting
        for (const auto& entry : fs::directory_iterator(fs::current_path()))
            if (entry.path().extension() == ".log") fs::remove(entry.path());
        const auto plugged = Clock::now();
        keypads[0].Plug();
        const double first = SecondsUntil(plugged, [&] { return keypads[0].reports_taken() > 0; });
        const double started = SecondsUntil(plugged, LogExists);
        if (first < 0 || started < 0) return state.SkipWithError("the keypad's run did not start");
        state.SetIterationTime(first);
        toLog += started;
        SecondsUntil(plugged, [&] { return station.EndedRuns() == 1; });
    }
    state.counters["to_its_run_s"] = toLog / round;
}
BENCHMARK(ArrivalToFirstCommand)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);

// Seconds from plugging count keypads at once until every run has ended
// with the new firmware; negative when one did not.
double PluggedAtOnce(int count, const std::string& name) {
    std::string states;
    std::vector<vexosim::Device> keypads = Keypads(name, count, states);
    const RunningStation station(states, name + ".out");
    if (!station.started()) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto plugged = Clock::now();
    for (vexosim::Device& keypad : keypads) keypad.Plug();
    const double seconds = SecondsUntil(plugged, [&] { return station.EndedRuns() == count; });
    for (const vexosim::Device& keypad : keypads)
        if (keypad.firmware_version() != "2.0") return -1;
    return seconds;
}

void EightPluggedAtOnceAgainstOne(benchmark::State& state) {
    BenchFolder folder("vexo-station-bench");
    if (!folder.made()) return state.SkipWithError("cannot make the bench's folder");
    double oneSeconds = 0;
    double ratios = 0;
    int round = 0;
    for (auto _ : state) {
        ++round;
        const double one = PluggedAtOnce(1, "one-" + std::to_string(round) + "-");
        const double eight = PluggedAtOnce(8, "eight-" + std::to_string(round) + "-");
        if (one <= 0 || eight <= 0) return state.SkipWithError("an update failed; its log is in the bench's folder");
        state.SetIterationTime(eight);
        oneSeconds += one;
        ratios += eight / one;
    }
    state.counters["one_keypad_s"] = oneSeconds / round;
    state.counters["ratio"] = ratios / round;
}
BENCHMARK(EightPluggedAtOnceAgainstOne)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
