// GetDeviceStatus round trip on an idle connected object against the virtual
// keypad with its realistic timing. The worker pauses 50 ms after every output
// report, which sets the floor.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "VexoApi.h"
#include "VexoSim.h"

static void StatusRoundTrip(benchmark::State& state) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("vexo-bench-" + std::to_string(getpid()) + ".state")).string();
    vexosim::Device device = vexosim::Device::Create(path);
    device.SetProfile(vexosim::Profile::Realistic);
    setenv(vexosim::kStateVariable, path.c_str(), 1);
    {
        VexoApi api;
        if (!api.InitialiseOvrinUSBDevice(vexosim::kVendorId, vexosim::kApplicationProductId)) {
            state.SkipWithError("the virtual keypad did not connect");
        } else {
            DEVICE_INFO info;
            for (auto _ : state) {
                if (api.GetDeviceStatus(&info, 3000) != 0) {
                    state.SkipWithError("GetDeviceStatus failed");
                    break;
                }
            }
        }
    }
    std::filesystem::remove(path);
}
BENCHMARK(StatusRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40)->Repetitions(3)->ReportAggregatesOnly(false);

BENCHMARK_MAIN();
