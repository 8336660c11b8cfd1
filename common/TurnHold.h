// A sequence of commands that must not be split (a capture, a restore, an
// import with its read-back, an export's read): the connection keeps its
// turn on the keypad for the whole sequence, so that no other program's
// command comes between. When the turn cannot be had within the usual
// time-out, each command takes its own and says so if it cannot.
#pragma once

#include "facts/DeviceFacts.h"
#include "VexoApi.h"

namespace vexo {

class TurnHold {
public:
    explicit TurnHold(VexoApi& keypad) : api(keypad), held(keypad.HoldTurn(kCommandTimeoutMs) == 0) {}
    ~TurnHold() {
        if (held) api.ReleaseTurn();
    }
    TurnHold(const TurnHold&) = delete;
    TurnHold& operator=(const TurnHold&) = delete;

private:
    VexoApi& api;
    const bool held;
};

}  // namespace vexo
