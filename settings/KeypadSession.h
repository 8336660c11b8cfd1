// The connection of vexo-settings to the first keypad the library connects
// to (vendor 0x2047, product 0x09BF), and the reporting of what fails on it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "facts/DeviceFacts.h"
#include "device/KeypadList.h"
#include "common/TurnHold.h"
#include "VexoApi.h"

namespace vexo::settings {

// The attached keypad that choice names (KeypadChooser.h), its identity
// read for a choice by serial number; nothing, having said why on standard
// error: noneFits, when given, in place of the chooser's line where no
// keypad fits.
std::optional<vexo::Keypad> ChosenAttachedKeypad(const vexo::KeypadChoice& choice, const char* noneFits = nullptr);

// Every device call waits this long for the keypad's answer.
inline constexpr std::int32_t kKeypadTimeoutMs = vexo::kCommandTimeoutMs;

class KeypadSession {
public:
    explicit KeypadSession(vexo::KeypadChoice choice) : keypadChoice(std::move(choice)) {}

    // Connects to the chosen keypad (by default the first the library
    // finds). False, with the cause on standard error, when there is no
    // keypad to use: none attached (or none that the choice names), one that
    // runs its bootstrap loader, one this user may not open, one that could
    // not be opened (hidapi's text).
    bool Connect();

    VexoApi& keypad() { return *api; }

    // The settings, the firmware version and the jack status.
    bool ReadSettings(DEVICE_INFO& settings);

    // True for code 0; otherwise reports "what: cause" on standard error,
    // the cause as the library tells it. Call it after each command.
    bool Check(const std::string& what, std::int32_t code);

    // Resets the keypad, waiting for its acknowledgement, then reads the
    // settings.
    bool ResetAndReadSettings(DEVICE_INFO& settings);

private:
    // The chosen keypad's path; false, with the cause on standard error,
    // when the choice names no keypad in its application.
    bool FindChosenKeypad(std::string& path);
    // chosenPath: empty for the default keypad.
    void ReportWhyNotConnected(const std::string& chosenPath);
    std::string CauseOf(std::int32_t code);

    vexo::KeypadChoice keypadChoice;
    std::unique_ptr<VexoApi> api;
    // A run's commands are one sequence: no other program's command comes
    // between its read, its changes and its read-back. Declared after the
    // connection, so that it ends first.
    std::optional<vexo::TurnHold> turn;
};

}  // namespace vexo::settings
