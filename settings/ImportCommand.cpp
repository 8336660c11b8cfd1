// import: the settings of a document written to the keypad, stored, read
// back and compared.
#include "Commands.h"
#include "KeypadSession.h"
#include "ProgramOutput.h"
#include "document/SettingLimits.h"
#include "document/SettingsFile.h"

namespace vexo::settings {

namespace {

struct Field {
    const char* name;  // as the document names it
    std::string (*value)(const DEVICE_INFO&);
};

std::string Number(std::uint8_t value) { return std::to_string(value); }

const Field kFields[] = {
    {"serial_number", [](const DEVICE_INFO& s) { return "'" + Printable(s.serial_number) + "'"; }},
    {"led_level", [](const DEVICE_INFO& s) { return Number(s.led_level); }},
    {"jack_in.led", [](const DEVICE_INFO& s) { return Number(s.led_state_jack_in); }},
    {"jack_in.dim", [](const DEVICE_INFO& s) { return Number(s.dim_state_jack_in); }},
    {"jack_out.led", [](const DEVICE_INFO& s) { return Number(s.led_state_jack_out); }},
    {"jack_out.dim", [](const DEVICE_INFO& s) { return Number(s.dim_state_jack_out); }},
    {"keypad_table", [](const DEVICE_INFO& s) { return Number(s.keypad_table); }},
    {"code_table",
     [](const DEVICE_INFO& s) {
         std::string codes;
         for (const std::uint8_t code : s.code_table) codes += (codes.empty() ? "" : " ") + FormatHexByte(code);
         return codes;
     }},
};

// Settings of one keypad must not land on another unnoticed.
bool SameKeypad(const DEVICE_INFO& wanted, const DEVICE_INFO& current) {
    return wanted.serial_number.empty() || current.serial_number.empty() ||
           wanted.serial_number == current.serial_number;
}

// After a change failed: the settings sent so far (the failed one too, which
// the keypad may have taken) are written back as they were before. True
// when every one was; otherwise names those that may hold the file's values.
bool WriteBack(KeypadSession& session, const std::string& file, const DEVICE_INFO& before, std::size_t touched) {
    std::string unsure;
    const std::vector<SettingChange> previous = ChangesFrom(before);
    for (std::size_t i = 0; i < touched; ++i) {
        if (!session.Check("import: writing back " + Describe(previous[i]),
                           Send(session.keypad(), previous[i], kKeypadTimeoutMs))) {
            unsure += std::string(unsure.empty() ? "" : ", ") + SettingName(previous[i].setting);
        }
    }
    if (unsure.empty()) {
        Complain("import: wrote back the settings the keypad held before; nothing was stored");
        return true;
    }
    Complain(
        "import: %s may hold the values of %s, the other settings are as before; nothing was stored (the keypad's "
        "stored settings come back when it restarts)",
        unsure.c_str(), file.c_str());
    return false;
}

// The file's settings, then the store. A change that fails leaves the
// keypad's working settings as they were before.
bool WriteAndStore(KeypadSession& session, const std::string& file, const DEVICE_INFO& wanted,
                   const DEVICE_INFO& before) {
    const std::vector<SettingChange> changes = ChangesFrom(wanted);
    for (std::size_t i = 0; i < changes.size(); ++i) {
        if (!session.Check("import: set " + Describe(changes[i]),
                           Send(session.keypad(), changes[i], kKeypadTimeoutMs))) {
            WriteBack(session, file, before, i + 1);
            return false;
        }
    }
    return session.Check("import: store", session.keypad().WriteDefaultToFlash(kKeypadTimeoutMs));
}

// Reports every setting the keypad holds otherwise than the file says.
bool ReadBackMatches(KeypadSession& session, const std::string& file, const DEVICE_INFO& wanted) {
    DEVICE_INFO stored;
    if (!session.Check("import: reading the settings back",
                       session.keypad().GetDeviceStatus(&stored, kKeypadTimeoutMs))) {
        return false;
    }
    bool matches = true;
    for (const Field& field : kFields) {
        const std::string got = field.value(stored);
        const std::string expected = field.value(wanted);
        if (got != expected) {
            Complain("import: after the import the keypad reports %s %s, %s holds %s", field.name, got.c_str(),
                     file.c_str(), expected.c_str());
            matches = false;
        }
    }
    return matches;
}

}  // namespace

int RunImport(const vexo::KeypadChoice& keypad, const std::string& file, bool force) {
    DEVICE_INFO wanted;
    std::string error;
    if (!ReadSettingsFile(file, wanted, error)) {
        Complain("import: %s", error.c_str());
        return kExitFailure;
    }
    KeypadSession session(keypad);
    DEVICE_INFO current;
    if (!session.Connect() ||
        !session.Check("import: reading the settings", session.keypad().GetDeviceStatus(&current, kKeypadTimeoutMs))) {
        return kExitFailure;
    }
    if (!force && !SameKeypad(wanted, current)) {
        Complain(
            "import: %s holds the settings of keypad '%s', this is keypad '%s': give --force to import them "
            "anyway",
            file.c_str(), Printable(wanted.serial_number).c_str(), Printable(current.serial_number).c_str());
        return kExitFailure;
    }
    if (const std::string misfit = SerialMisfit(wanted.serial_number, current.version); !misfit.empty()) {
        Complain("import: %s: serial_number %s", file.c_str(), misfit.c_str());
        return kExitFailure;
    }
    if (!WriteAndStore(session, file, wanted, current) || !ReadBackMatches(session, file, wanted)) return kExitFailure;
    Say("Imported %s into keypad '%s', stored in its flash and read back unchanged.\n", file.c_str(),
        Printable(wanted.serial_number).c_str());
    return kExitSuccess;
}

}  // namespace vexo::settings
