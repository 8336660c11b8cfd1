// The bus side of the virtual keypad at chosen clock times: report slots,
// answer readiness, leaving and coming back.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sim/Chip.h"
#include "sim/FirmwareLayout.h"
#include "SimTestSupport.h"
#include "sim/VirtualBus.h"

namespace vexosim {
namespace {

// Bus times are in nanoseconds, so one millisecond is 1,000,000 of them.
constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kT0 = 1'000'000 * kMs;

// The tests never wait: a VirtualBus is built for one moment from the shared StateImage, and what
// must last between moments lives in that image. Passing a later time to the next bus is how a
// test moves the clock.
class VirtualBusTest : public testing::Test {
protected:
    // The image is programmed before the reset so that the chip boots into it, and the device is
    // attached last, under the product id the chip has after booting.
    void SetUpDevice(Profile profile) {
        chip.memory().EraseAll();
        ProgramMinimalImage(chip.memory(), "1.0");
        chip.Reset();
        VirtualBus bus(*image, kT0);
        bus.SetProfile(profile);
        bus.AttachFresh(chip.product_id());
    }
    // Sends a command's reports at time now; returns the OUT slot of its last report.
    std::int64_t Command(std::int64_t now, std::uint8_t type, const test::Bytes& payload = {}) {
        // The reports of one command are all offered at the same time; the bus spreads them over
        // slots. A slot is reserved before delivery because Deliver needs to know when the report
        // arrives.
        std::int64_t slot = 0;
        for (const test::HostReport& r : test::CommandReports(type, payload)) {
            VirtualBus bus(*image, now);
            slot = bus.ReserveOutSlot();
            bus.Deliver(chip, r, slot);
        }
        return slot;
    }
    std::uint16_t ProductAt(std::int64_t now) { return VirtualBus(*image, now).product_id(); }
    const InReport* Answer(std::uint64_t seq) {
        VirtualBus bus(*image, kT0);
        return bus.Next(seq);
    }

    std::unique_ptr<StateImage> image = std::make_unique<StateImage>();
    Chip chip{*image};
};

TEST_F(VirtualBusTest, RealisticReportsTakeOneMillisecondSlotsEachWay) {
    SetUpDevice(Profile::Realistic);
    EXPECT_EQ(Command(kT0, 1), kT0);
    EXPECT_EQ(Command(kT0, 2, {0x05}), kT0 + kMs) << "the next free OUT slot";
    // 70 payload bytes make a frame of 77 (5 before, 2 after), more than the 62 one report holds.
    // The two reports take the slots at 2 ms and 3 ms, and the answer is ready one slot after the
    // last, at 4 ms.
    EXPECT_EQ(Command(kT0, 14, test::Bytes(70, 'S')), kT0 + 3 * kMs) << "two reports";
    EXPECT_EQ(Answer(0)->ready_ns, kT0 + kMs);
    EXPECT_EQ(Answer(1)->ready_ns, kT0 + 2 * kMs);
    EXPECT_EQ(Answer(2)->ready_ns, kT0 + 4 * kMs);
}

TEST_F(VirtualBusTest, RealisticStoreHoldsTheChipForItsFlashTime) {
    SetUpDevice(Profile::Realistic);
    const std::int64_t slot = Command(kT0, 9);
    const std::int64_t flash = static_cast<std::int64_t>(kEraseMicros) * 1000;
    // A lower bound, as it counts just one segment erase; the factor 1000 above turns microseconds
    // into nanoseconds.
    EXPECT_GE(Answer(0)->ready_ns, slot + kMs + flash);
    EXPECT_GE(Command(kT0, 1), slot + flash) << "the device takes no report while flash is busy";
}

TEST_F(VirtualBusTest, FastProfileHasNoDelays) {
    SetUpDevice(Profile::Fast);
    EXPECT_EQ(Command(kT0, 9), kT0);
    EXPECT_EQ(Command(kT0, 1), kT0);
    EXPECT_EQ(Answer(0)->ready_ns, kT0);
    EXPECT_EQ(Answer(1)->ready_ns, kT0);
}

// As over hidraw, where the host's stack takes each input report for every
// open handle when it is ready: the keypad leaves a while after its ack went
// to the host, neither sooner because a handle read it nor later because
// another did not, so that every handle may read it meanwhile.
TEST_F(VirtualBusTest, StartLoaderLeavesAWhileAfterItsAckWentToTheHostReadOrNot) {
    for (const Profile profile : {Profile::Fast, Profile::Realistic}) {
        for (const bool read : {true, false}) {
            SCOPED_TRACE(std::string(profile == Profile::Fast ? "fast" : "realistic") + (read ? ", read" : ", unread"));
            SetUpDevice(profile);
            const TimingProfile t = TimingFor(profile);
            const std::uint32_t generation = VirtualBus(*image, kT0).generation();
            const std::int64_t ready = Command(kT0, 12) + t.report_interval_ns;
            const std::int64_t leave = ready + t.leave_after_answer_ns;
            if (read) {
                VirtualBus bus(*image, ready);
                std::uint64_t seq = 0;
                ASSERT_NE(bus.Next(seq), nullptr);
            }
            EXPECT_EQ(ProductAt(leave - 1), kApplicationProductId) << "still there after the host took its ack";
            EXPECT_TRUE(VirtualBus(*image, leave - 1).Reaches(generation));
            EXPECT_EQ(ProductAt(leave), 0);
            EXPECT_FALSE(VirtualBus(*image, leave).Reaches(generation));
            EXPECT_EQ(ProductAt(leave + t.reenumeration_gap_ns - 1), 0);
            EXPECT_EQ(ProductAt(leave + t.reenumeration_gap_ns), kLoaderProductId);
            EXPECT_FALSE(VirtualBus(*image, leave + t.reenumeration_gap_ns).Reaches(generation));
        }
    }
}

// A keypad that takes longer to come back than the profile says, on either
// profile: away for exactly the delay it was given.
TEST_F(VirtualBusTest, AReenumerationDelayHoldsTheDeviceAwayThatLong) {
    for (const Profile profile : {Profile::Fast, Profile::Realistic}) {
        SCOPED_TRACE(profile == Profile::Fast ? "fast" : "realistic");
        SetUpDevice(profile);
        VirtualBus(*image, kT0).SetReenumerationDelay(2500);
        const std::int64_t slot = Command(kT0, 12);
        const TimingProfile t = TimingFor(profile);
        const std::int64_t leave = slot + t.report_interval_ns + t.leave_after_answer_ns;
        EXPECT_EQ(ProductAt(leave), 0);
        EXPECT_EQ(ProductAt(leave + 2500 * kMs - 1), 0);
        EXPECT_EQ(ProductAt(leave + 2500 * kMs), kLoaderProductId);
    }
}

TEST_F(VirtualBusTest, UnplugCancelsAReturnAndPlugBootsTheCurrentMode) {
    SetUpDevice(Profile::Fast);
    Command(kT0, 12);
    VirtualBus(*image, kT0).Unplug();
    EXPECT_EQ(ProductAt(kT0 + 10'000 * kMs), 0) << "stays away until plugged";
    // Plugging in brings the device back at that same moment, without a gap, and as the loader,
    // because the earlier command had already switched the chip's mode.
    VirtualBus(*image, kT0 + 10'000 * kMs).Plug(chip);
    EXPECT_EQ(ProductAt(kT0 + 10'000 * kMs), kLoaderProductId);
}

}  // namespace
}  // namespace vexosim
