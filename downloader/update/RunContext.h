// One update's state, held by the run and handed to every step: the keypad
// it keeps to, the waits that watch that keypad, and the connection to its
// loader. Each run has its own; nothing of a run outlives it.
#pragma once

#include <utility>

#include "KeypadTarget.h"
#include "bsl/LoaderSession.h"
#include "StepWaits.h"

namespace vexo::downloader {

struct RunContext {
    // The run of the keypad on target's port; watch ends the waits as soon
    // as the keypad is there.
    RunContext(KeypadTarget target, bool watch) : keypad(std::move(target)), waits(keypad, watch) {}
    RunContext(const RunContext&) = delete;
    RunContext& operator=(const RunContext&) = delete;

    KeypadTarget keypad;
    StepWaits waits;  // watches keypad
    vexo::bsl::LoaderSession loader;
};

}  // namespace vexo::downloader
