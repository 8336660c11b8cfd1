// Timing of the virtual keypad: the clock and the two profiles.
#pragma once

#include <cstdint>

#include "VexoSim.h"

namespace vexosim {

// CLOCK_MONOTONIC in nanoseconds: the same clock in every process, so that
// deadlines stored in a state file hold across processes.
std::int64_t MonotonicNs();

struct TimingProfile {
    std::int64_t report_interval_ns;     // one 64-byte report per interval each way
    bool flash_delays;                   // flash operations hold the CPU for their datasheet time
    std::int64_t reenumeration_gap_ns;   // absent from the bus between two identities
    std::int64_t leave_after_answer_ns;  // a device leaving after an answer goes this long after the host took it
};

TimingProfile TimingFor(Profile profile);

}  // namespace vexosim
