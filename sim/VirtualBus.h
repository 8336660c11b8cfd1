// The virtual keypad's USB attachment, as the hidapi front end sees it:
// presence and identity on the bus, re-enumeration, the OUT and IN report
// slots of the timing profile, the queue of input reports and the log of
// output reports. Works on a locked state image; all times are
// CLOCK_MONOTONIC nanoseconds.
#pragma once

#include <cstdint>

#include "Chip.h"
#include "Port.h"
#include "StateLayout.h"
#include "Timing.h"

namespace vexosim {

class VirtualBus {
public:
    // Applies the transitions that are due by now (a leave, a return).
    VirtualBus(StateImage& image, std::int64_t now);

    bool present() const { return bus.present != 0; }
    std::uint16_t product_id() const { return present() ? bus.product_id : 0; }
    std::uint32_t generation() const { return bus.generation; }
    // Whether a handle opened in that generation still reaches the device.
    bool Reaches(std::uint32_t openedGeneration) const { return present() && bus.generation == openedGeneration; }
    Profile profile() const { return static_cast<Profile>(bus.profile); }
    void SetProfile(Profile profile);
    // How long the device stays away between two identities (0: the
    // profile's gap); takes effect at the next leave.
    std::uint32_t reenumeration_delay_ms() const { return bus.reenumeration_delay_ms; }
    void SetReenumerationDelay(std::uint32_t milliseconds) { bus.reenumeration_delay_ms = milliseconds; }

    // Sequence number that the next input report gets: a reader opened now
    // starts there.
    std::uint64_t next_seq() const { return bus.next_seq; }

    // Books the next free OUT slot and returns its time.
    std::int64_t ReserveOutSlot();
    // The device takes an output report at time takenAt.
    void Deliver(Chip& chip, const Report& report, std::int64_t takenAt);

    // The next input report from seq on (seq moves past reports the queue
    // no longer holds), or nullptr when none has been queued.
    const InReport* Next(std::uint64_t& seq) const;

    void Unplug();
    void Plug(Chip& chip);
    // A present device on a fresh bus, as after Device::Create.
    void AttachFresh(std::uint16_t productId);

private:
    class DevicePort;

    void Update();
    void Detach(std::int64_t at);
    void Attach(std::uint16_t productId, std::int64_t at);
    TimingProfile timing() const { return TimingFor(profile()); }
    std::int64_t ReenumerationGapNs() const;

    BusState& bus;
    ReportLog& log;
    const std::int64_t now;
};

}  // namespace vexosim
