// GetDeviceStatus round trips against the virtual keypad with its realistic
// timing. The worker pauses 50 ms after every output report, which sets the
// floor; a command queued while the idle worker is in its 300 ms read waits
// for that read to end.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "VexoApi.h"
#include "sim/VexoSim.h"

namespace {

class RealisticKeypad {
public:
    RealisticKeypad()
        : path((std::filesystem::temp_directory_path() / ("vexo-bench-" + std::to_string(getpid()) + ".state"))
                   .string()),
          device(vexosim::Device::Create(path)) {
        device.SetProfile(vexosim::Profile::Realistic);
        setenv(vexosim::kStateVariable, path.c_str(), 1);
    }
    ~RealisticKeypad() { std::filesystem::remove(path); }

private:
    std::string path;
    vexosim::Device device;
};

bool Connect(VexoApi& api, benchmark::State& state) {
    if (api.InitialiseOvrinUSBDevice(vexosim::kVendorId, vexosim::kApplicationProductId)) return true;
    state.SkipWithError("the virtual keypad did not connect");
    return false;
}

// Calls issued back to back: each finds the worker waiting for a command.
void BackToBack(benchmark::State& state) {
    RealisticKeypad keypad;
    VexoApi api;
    if (!Connect(api, state)) return;
    DEVICE_INFO info;
    for (auto _ : state) {
        if (api.GetDeviceStatus(&info, 3000) != 0) {
            state.SkipWithError("GetDeviceStatus failed");
            break;
        }
    }
}
BENCHMARK(BackToBack)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40)->Repetitions(3);

// Calls issued after an idle spell of varying length, so they meet the
// worker anywhere in its cycle.
void AfterIdle(benchmark::State& state) {
    RealisticKeypad keypad;
    VexoApi api;
    if (!Connect(api, state)) return;
    DEVICE_INFO info;
    int spell = 0;
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::milliseconds(400 + (spell++ * 37) % 400));
        const auto start = std::chrono::steady_clock::now();
        if (api.GetDeviceStatus(&info, 3000) != 0) {
            state.SkipWithError("GetDeviceStatus failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(AfterIdle)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
