// show and export: the keypad's settings read, nothing changed.
#include <string>
#include <vector>

#include "Commands.h"
#include "common/KeypadIdentity.h"
#include "device/KeypadList.h"
#include "KeypadSession.h"
#include "ProgramOutput.h"
#include "document/SettingLimits.h"
#include "document/SettingsDocument.h"
#include "document/SettingsFile.h"

namespace vexo::settings {

namespace {

void SayText(const DEVICE_INFO& settings) {
    std::string codes;
    for (const std::uint8_t code : settings.code_table) {
        // The separator goes in front of every code but the first, which is known by codes still
        // being empty, so no space is left at the end.
        codes += (codes.empty() ? "" : " ") + FormatHexByte(code);
    }
    Say("Firmware version  %s\n", Printable(settings.version).c_str());
    Say("Serial number     %s\n", Printable(settings.serial_number).c_str());
    Say("LED level         %u\n", static_cast<unsigned>(settings.led_level));
    Say("Jack in           LED %u, dim %u\n", static_cast<unsigned>(settings.led_state_jack_in),
        static_cast<unsigned>(settings.dim_state_jack_in));
    Say("Jack out          LED %u, dim %u\n", static_cast<unsigned>(settings.led_state_jack_out),
        static_cast<unsigned>(settings.dim_state_jack_out));
    Say("Keypad table      %u\n", static_cast<unsigned>(settings.keypad_table));
    Say("Key codes         %s\n", codes.c_str());
    Say("Jack status       %u\n", static_cast<unsigned>(settings.jack_status));
}

}  // namespace

int RunList(bool json) {
    std::vector<vexo::Keypad> keypads = vexo::AttachedKeypads();
    // Done for every keypad, whereas ChosenAttachedKeypad does it only for a choice by serial
    // number. No session is opened, and an empty list still counts as success.
    vexo::ReadKeypadIdentities(keypads);
    // The finished text is passed as an argument, never as the format, so a percent sign in it is
    // printed as it stands.
    Say("%s", (json ? vexo::FormatKeypadJson(keypads) : vexo::FormatKeypadTable(keypads)).c_str());
    return kExitSuccess;
}

int RunShow(const vexo::KeypadChoice& keypad, bool json) {
    KeypadSession session(keypad);
    DEVICE_INFO settings;
    // Connect has to come first: after a failed one there is no api object for ReadSettings to
    // use. Both have already reported their cause, so only the exit code is left to give.
    if (!session.Connect() || !session.ReadSettings(settings)) return kExitFailure;
    if (json) {
        Say("%s", FormatSettingsDocument(settings).c_str());
    } else {
        SayText(settings);
    }
    return kExitSuccess;
}

int RunExport(const vexo::KeypadChoice& keypad, const std::string& file) {
    KeypadSession session(keypad);
    DEVICE_INFO settings;
    if (!session.Connect() || !session.ReadSettings(settings)) return kExitFailure;
    // The document alone, when it goes to standard output.
    if (file == kStandardOutput) {
        Say("%s", FormatSettingsDocument(settings).c_str());
        return kExitSuccess;
    }
    std::string error;
    // Tells whether the document went to standard output although FILE was not "-". The closing
    // line is then left out, so that a reader of the output gets the document and nothing after
    // it.
    bool toStandardOutput = false;
    if (!WriteSettingsFile(file, settings, toStandardOutput, error)) {
        Complain("export: %s", error.c_str());
        return kExitFailure;
    }
    if (!toStandardOutput)
        Say("Exported the settings of keypad '%s' to %s\n", Printable(settings.serial_number).c_str(), file.c_str());
    return kExitSuccess;
}

}  // namespace vexo::settings
