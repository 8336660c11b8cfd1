#include "Timing.h"

#include <time.h>

namespace vexosim {

std::int64_t MonotonicNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

TimingProfile TimingFor(Profile profile) {
    switch (profile) {
    case Profile::Fast:
        return {0, false, 50'000'000, 100'000'000};
    case Profile::Realistic:
        // USB full speed, interrupt endpoints with an interval of 1 ms.
        return {1'000'000, true, 1'000'000'000, 100'000'000};
    }
    return TimingFor(Profile::Fast);
}

}  // namespace vexosim
