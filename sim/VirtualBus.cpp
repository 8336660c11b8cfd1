/*
 * Moves the keypad on and off the bus and times its reports without a timer of its own:
 * constructing a VirtualBus applies the leave and the return that are due, and later calls work
 * with that one fixed time. A delivered output report is logged, then handed to the chip, whose
 * answers come back through DevicePort into a ring of input reports, each stamped with the time it
 * becomes ready. Each leave raises the generation, which cuts off handles opened before it.
 */
#include "VirtualBus.h"

#include <algorithm>
#include <cstring>

namespace vexosim {

// Turns what the firmware asks for into bus state, timed from the moment the
// device took the report.
class VirtualBus::DevicePort final : public Port {
public:
    DevicePort(VirtualBus& owner, std::int64_t taken) : bus(owner), takenAt(taken), timing(owner.timing()) {}

    void SendInputReport(const Report& report) override {
        BusState& b = bus.bus;
        // Ready one interval after the command was taken, plus flash time so far, but never before
        // the slot after the previous report. With a 1 ms interval and a command taken at 10 ms,
        // two answers are ready at 11 and 12 ms.
        const std::int64_t ready = std::max(takenAt + timing.report_interval_ns + busyNs, b.next_in_ns);
        b.next_in_ns = ready + timing.report_interval_ns;
        InReport& slot = b.in[b.next_seq % kInRingCapacity];
        slot.seq = b.next_seq;
        slot.ready_ns = ready;
        std::memcpy(slot.bytes, report.data(), kReportSize);
        lastReady = ready;
        sent = true;
        ++b.next_seq;
    }

    void Busy(std::uint32_t micros) override {
        if (!timing.flash_delays) return;
        busyNs += static_cast<std::int64_t>(micros) * 1000;
        bus.bus.next_out_ns = std::max(bus.bus.next_out_ns, takenAt + busyNs);
    }

    void Reenumerate(std::uint16_t productId) override {
        BusState& b = bus.bus;
        b.detach_pending = 1;
        b.attach_pending = 1;
        b.attach_product_id = productId;
        // The host's stack takes the answer when it is ready, for every
        // open handle at once; the device leaves a while after that,
        // whether or not any program has read it yet.
        b.detach_at_ns = sent ? lastReady + timing.leave_after_answer_ns : takenAt + busyNs;
    }

    void Vanish() override {
        bus.Detach(bus.now);
        bus.bus.attach_pending = 0;
    }

private:
    VirtualBus& bus;
    const std::int64_t takenAt;
    const TimingProfile timing;
    std::int64_t busyNs = 0;
    std::int64_t lastReady = 0;
    bool sent = false;
};

VirtualBus::VirtualBus(StateImage& image, std::int64_t now_) : bus(image.bus), log(image.log), now(now_) { Update(); }

void VirtualBus::Update() {
    // The leave comes first and counts from its due time, not from now, so one late call can apply
    // both steps: a leave due at 100 ms with a gap of 50 ms, first seen at 200 ms, ends in a
    // return dated 150 ms.
    if (bus.present && bus.detach_pending && now >= bus.detach_at_ns) Detach(bus.detach_at_ns);
    if (!bus.present && bus.attach_pending && now >= bus.attach_at_ns) {
        bus.attach_pending = 0;
        Attach(bus.attach_product_id, bus.attach_at_ns);
    }
}

void VirtualBus::Detach(std::int64_t at) {
    bus.present = 0;
    ++bus.generation;
    bus.detach_pending = 0;
    if (bus.attach_pending) bus.attach_at_ns = at + ReenumerationGapNs();
}

std::int64_t VirtualBus::ReenumerationGapNs() const {
    if (bus.reenumeration_delay_ms == 0) return timing().reenumeration_gap_ns;
    return static_cast<std::int64_t>(bus.reenumeration_delay_ms) * 1'000'000;
}

void VirtualBus::Attach(std::uint16_t productId, std::int64_t at) {
    bus.present = 1;
    bus.product_id = productId;
    bus.next_out_ns = at;
    bus.next_in_ns = at;
}

void VirtualBus::SetProfile(Profile p) {
    bus.profile = static_cast<std::uint8_t>(p);
    // Slots booked under a slower profile may lie ahead of now; pulling them back keeps the new
    // profile from waiting for them.
    bus.next_out_ns = std::min(bus.next_out_ns, now);
    bus.next_in_ns = std::min(bus.next_in_ns, now);
}

std::int64_t VirtualBus::ReserveOutSlot() {
    const std::int64_t slot = std::max(now, bus.next_out_ns);
    bus.next_out_ns = slot + timing().report_interval_ns;
    return slot;
}

void VirtualBus::Deliver(Chip& chip, const Report& report, std::int64_t takenAt) {
    std::memcpy(log.reports[log.total % kReportLogCapacity], report.data(), kReportSize);
    ++log.total;
    DevicePort port(*this, takenAt);
    chip.OnOutputReport(report, port);
}

const InReport* VirtualBus::Next(std::uint64_t& seq) const {
    // The ring holds the last kInRingCapacity reports, so a reader that fell further behind jumps
    // to the oldest one still held and loses those between.
    const std::uint64_t oldest = bus.next_seq > kInRingCapacity ? bus.next_seq - kInRingCapacity : 0;
    seq = std::max(seq, oldest);
    if (seq >= bus.next_seq) return nullptr;
    return &bus.in[seq % kInRingCapacity];
}

void VirtualBus::Unplug() {
    bus.attach_pending = 0;
    if (bus.present) Detach(now);
}

void VirtualBus::Plug(Chip& chip) {
    if (bus.present) return;
    bus.attach_pending = 0;
    bus.detach_pending = 0;
    chip.PowerOn();
    Attach(chip.product_id(), now);
}

void VirtualBus::AttachFresh(std::uint16_t productId) {
    bus.detach_pending = 0;
    bus.attach_pending = 0;
    Attach(productId, now);
}

}  // namespace vexosim
