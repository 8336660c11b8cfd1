// The write phase of a firmware download: a 128 KB image written with fast
// data blocks to the virtual keypad's RAM loader under the realistic timing
// profile. The ceiling is the slower of the USB pipe (58 data bytes per 1 ms
// report) and the flash programming time of one block.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bsl/Bsl430.h"
#include "data/DataItems.h"
#include "facts/DeviceFacts.h"
#include "bsl/TiTxt.h"
#include "bsl/FirmwareFile.h"
#include "sim/VexoSim.h"

namespace {

std::string connectionText = vexo::kLoaderConnection;
char* const kConnection = connectionText.data();

bool WaitForLoader(const vexosim::Device& device) {
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10); std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
        if (device.mode() == vexosim::Mode::RamLoader && device.enumerated_product_id() == vexosim::kLoaderProductId)
            return true;
    }
    return false;
}

// A blank chip running the RAM loader, unlocked.
bool StartRamLoader(const vexosim::Device& device) {
    if (BSL_initialize_BSL(kConnection) != 0 || BSL_RX_Password(BSL_getDefaultPass()) != 0) return false;
    std::vector<char> image = vexo::TerminatedCopy(vexo::kRamLoaderType, vexo::kRamLoaderName);
    BSL_RX_TXT(image.data(), 1);
    BSL_LoadPC(0x2504);
    BSL_close_BSL();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return WaitForLoader(device) && BSL_initialize_BSL(kConnection) == 0 && BSL_RX_Password(BSL_getDefaultPass()) == 0;
}

void WriteFirmware128K(benchmark::State& state) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("vexo-write-bench-" + std::to_string(getpid()) + ".state")).string();
    const auto text = vexo::titxt::ReadFirmwareText(VEXOSIM_FIRMWARE_128K);
    const std::size_t bytes = text ? vexo::titxt::Parse(*text).image.DataBytes() : 0;
    std::string file = VEXOSIM_FIRMWARE_128K;  // the loader layer takes a char*
    for (auto _ : state) {
        state.PauseTiming();
        vexosim::Device device = vexosim::Device::CreateBlank(path);
        device.SetProfile(vexosim::Profile::Realistic);
        setenv(vexosim::kStateVariable, path.c_str(), 1);
        if (!StartRamLoader(device)) {
            state.SkipWithError("the RAM loader did not start");
            break;
        }
        state.ResumeTiming();
        if (BSL_RX_TXT_File(file.data(), 1) != 0) {
            state.SkipWithError("the write failed");
            break;
        }
        state.PauseTiming();
        BSL_close_BSL();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    std::filesystem::remove(path);
}
BENCHMARK(WriteFirmware128K)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
