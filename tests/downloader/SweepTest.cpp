// The typical update (a keypad with stored settings) interrupted at every
// command the host sends, in turn: once by unplugging the keypad at that
// command (carried out, not carried out or half carried out, in turn; it is
// plugged in again 0.3 s later) and once by killing the program (SIGKILL)
// while that command is unanswered.
// The firmware write and the RAM loader's load send hundreds of alike
// blocks: of those, the first, the last and 16 spread evenly between. After
// each interruption the next plain run must end with the keypad on the new
// firmware with its settings from before, or say why not; a run that
// reported success must have left it so. The default loader variant is
// swept whole; the others, which differ only from the RAM loader's start
// to its first block, there. Every run watches the keypad (--watch), on the
// fast profile. Each entry prints its figures.
#include <iostream>
#include <optional>

#include "ProgramFixture.h"

namespace {

using namespace zintaltest;

const std::string kOld = VEXOSIM_FIRMWARE_V1;
const std::string kNew = VEXOSIM_FIRMWARE_V2;
constexpr int kRxDataBlockFast = 0x1B;
constexpr std::size_t kSpread = 16;
constexpr int kNever = 1 << 30;

struct Part {
    vexosim::LoaderVariant variant;
    bool kill;          // SIGKILL, else an unplug
    std::size_t index;  // this entry's share of the points: every count-th from index
    std::size_t count;
};

std::string Name(const Part& p) {
    std::string variant = vexosim::LoaderVariantName(p.variant);
    std::erase(variant, '-');
    return variant + (p.kill ? "Kill" : "Unplug") + "Part" + std::to_string(p.index + 1) + "Of" +
           std::to_string(p.count);
}

class Sweep : public Program, public testing::WithParamInterface<Part> {
protected:
    vexosim::Device Keypad() {
        vexosim::Device keypad =
            vexosim::Device::CreateWithFirmware((directory / "keypad").string(), vexosim::ReadTiTxtFile(kOld));
        keypad.StoreSettings(KnownSettings());
        keypad.SetLoaderVariant(GetParam().variant);
        keypad.ClearReportLog();
        return keypad;
    }
    ProcessResult Update(std::function<bool()> killWhen = {}) {
        return RunDownloader({"--watch", "-p", "ZINTAL", "-f", kNew, "-r", "1", "-e", "0"}, {"keypad"},
                             std::move(killWhen));
    }
    bool HoldsTheNewFirmwareAndItsSettings(const vexosim::Device& keypad) const {
        return keypad.mode() == vexosim::Mode::Application && keypad.firmware_version() == "2.0" &&
               WithoutJack(keypad.stored_settings()) == WithoutJack(KnownSettings());
    }

    // The commands of an uninterrupted update, by their first bytes: one
    // report each (the keypad's frames and the loaders' commands all fit
    // one).
    std::vector<int> CommandsOfAWholeUpdate() {
        vexosim::Device keypad = Keypad();
        keypad.AddFault({vexosim::Fault::UnplugOnCommand, 0, 1, kNever, vexosim::FaultScope::Run});
        const ProcessResult whole = Update();
        EXPECT_EQ(whole.exitCode, 1) << whole.out;
        const int commands = kNever - keypad.faults().at(0).skip;
        std::vector<int> codes;
        for (const std::vector<std::uint8_t>& report : keypad.report_log()) codes.push_back(report[2]);
        EXPECT_EQ(codes.size(), static_cast<std::size_t>(commands)) << "one report per command";
        fs::remove_all(directory / "state");
        return codes;
    }

    // The points (command numbers from 1) to interrupt at.
    std::vector<int> Points(const std::vector<int>& codes) {
        struct Run {
            std::size_t first, last;
        };
        std::vector<Run> bulk;  // runs of alike blocks
        for (std::size_t i = 0; i < codes.size();) {
            std::size_t j = i;
            while (j < codes.size() && codes[j] == kRxDataBlockFast) ++j;
            if (j - i > kSpread + 2) bulk.push_back({i, j - 1});
            i = std::max(j, i + 1);
        }
        EXPECT_EQ(bulk.size(), 2U) << "the RAM loader's load and the firmware write";
        std::vector<int> points;
        const auto inBulk = [&](std::size_t i) {
            return std::any_of(bulk.begin(), bulk.end(), [&](const Run& r) { return i >= r.first && i <= r.last; });
        };
        for (std::size_t i = 0; i < codes.size(); ++i)
            if (!inBulk(i)) points.push_back(static_cast<int>(i) + 1);
        for (const Run& r : bulk) {
            for (std::size_t k = 0; k <= kSpread + 1; ++k)
                points.push_back(static_cast<int>(r.first + (r.last - r.first) * k / (kSpread + 1)) + 1);
        }
        std::sort(points.begin(), points.end());
        points.erase(std::unique(points.begin(), points.end()), points.end());
        if (GetParam().variant != vexosim::LoaderVariant::Strict && bulk.size() == 2)
            std::erase_if(points, [&](int p) {
                return p <= static_cast<int>(bulk[0].last) + 1 || p > static_cast<int>(bulk[1].first) + 1;
            });
        std::vector<int> share;
        for (std::size_t i = GetParam().index; i < points.size(); i += GetParam().count) share.push_back(points[i]);
        return share;
    }
};

TEST_P(Sweep, EveryInterruptionEndsWithTheKeypadsOwnSettings) {
    const std::vector<int> points = Points(CommandsOfAWholeUpdate());
    const vexosim::Fault unplugs[] = {vexosim::Fault::UnplugOnCommand, vexosim::Fault::UnplugAfterCommand,
                                      vexosim::Fault::UnplugMidCommand};
    std::size_t recovered = 0;
    std::size_t saidWhy = 0;
    std::size_t lost = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const int point = points[i];
        vexosim::Device keypad = Keypad();
        const vexosim::Fault fault = GetParam().kill ? vexosim::Fault::NoAnswer : unplugs[i % 3];
        keypad.AddFault({fault, 0, 1, point - 1, vexosim::FaultScope::Run});
        std::optional<std::chrono::steady_clock::time_point> gone;
        bool pluggedAgain = false;
        const ProcessResult first = Update([&] {
            const bool fired = keypad.faults().at(0).times == 0;
            if (GetParam().kill) return fired;
            // A person plugs the keypad in again a moment later.
            if (fired && !pluggedAgain && keypad.enumerated_product_id() == 0) {
                if (!gone) gone = std::chrono::steady_clock::now();
                if (std::chrono::steady_clock::now() - *gone > std::chrono::milliseconds(300)) {
                    keypad.Plug();
                    pluggedAgain = true;
                }
            }
            return false;
        });
        if (first.exitCode == 1 && !HoldsTheNewFirmwareAndItsSettings(keypad)) {
            ADD_FAILURE() << "a run that succeeded left the keypad otherwise, at command " << point;
            ++lost;
            continue;
        }
        keypad.ClearFaults();
        // Plugged in again once it has settled.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (keypad.enumerated_product_id() == 0) keypad.Plug();
        const ProcessResult next = Update();
        if (next.exitCode == 1 && HoldsTheNewFirmwareAndItsSettings(keypad)) {
            ++recovered;
        } else if (next.exitCode == 0 && !lastCauses.empty()) {
            ++saidWhy;
            std::cout << "command " << point << " (" << vexosim::FaultName(fault)
                      << "): the next run said why: " << lastCauses;
        } else {
            ADD_FAILURE() << "lost at command " << point << " (" << vexosim::FaultName(fault) << ")\n" << next.out;
            ++lost;
        }
        fs::remove_all(directory / "state");
    }
    std::cout << "sweep " << Name(GetParam()) << ": " << points.size() << " points tried, " << recovered
              << " recovered by the next run, " << saidWhy << " said why not, " << lost << " lost\n";
    EXPECT_EQ(lost, 0U);
}

std::vector<Part> Parts() {
    std::vector<Part> parts;
    for (const vexosim::LoaderVariant variant : vexosim::kLoaderVariants) {
        const std::size_t count = variant == vexosim::LoaderVariant::Strict ? 3 : 1;
        for (const bool kill : {false, true})
            for (std::size_t index = 0; index < count; ++index) parts.push_back({variant, kill, index, count});
    }
    return parts;
}

INSTANTIATE_TEST_SUITE_P(Points, Sweep, testing::ValuesIn(Parts()),
                         [](const testing::TestParamInfo<Part>& p) { return Name(p.param); });

}  // namespace
