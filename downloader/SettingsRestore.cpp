/*
 * Writes captured settings back to the keypad by walking a fixed table of library calls. Each
 * entry sends one part of the record and brings its own success line and the name for its failure
 * line. A failed step is reported and the next is still tried. RestoreSettings returns nothing, so
 * its caller learns of failures only from the output.
 */
#include "SettingsRestore.h"

#include "DeviceFacts.h"
#include "FailureCause.h"
#include "Output.h"

namespace {

constexpr std::int32_t kTimeoutMs = vexo::kCommandTimeoutMs;
// The failure lines show 1 for a failed call, never the library's code.
constexpr int kFailedCall = 1;

// Widens the byte to the unsigned int that %x expects; 0x0A prints as "a".
unsigned Hex(std::uint8_t value) { return value; }

// One call of the restore: what it sends, its line on success, and the name
// its failure line gives it.
struct RestoreStep {
    // Plain function pointers, which lambdas without captures convert to; this lets the table be
    // constexpr. Whatever a step needs must therefore come in through the parameters.
    std::int32_t (*send)(VexoApi& keypad, const DEVICE_INFO& settings);
    void (*reportSuccess)(const DEVICE_INFO& settings);
    const char* failedCall;
};

// The entries are sent in this order. WriteDefaultToFlash stands last so that it follows every
// setting; an entry placed after it would reach the keypad only once that call has been made.
constexpr RestoreStep kSteps[] = {
    {[](VexoApi& keypad, const DEVICE_INFO& s) {
         return keypad.SetLedJackState(vexo::kJackIn, s.led_state_jack_in, s.dim_state_jack_in, kTimeoutMs);
     },
     [](const DEVICE_INFO& s) {
         Print(" Successful in setting for LED JACK IN STATE led_state_jack_in %x dim_state_jack_in %x \r\n",
               Hex(s.led_state_jack_in), Hex(s.dim_state_jack_in));
     },
     "SetLedJackState JACKIN"},
    {[](VexoApi& keypad, const DEVICE_INFO& s) {
         return keypad.SetLedJackState(vexo::kJackOut, s.led_state_jack_out, s.dim_state_jack_out, kTimeoutMs);
     },
     [](const DEVICE_INFO& s) {
         Print(" Successful in setting for LED JACK OUT STATE led_state_jack_out %x dim_state_jack_out %x \r\n",
               Hex(s.led_state_jack_out), Hex(s.dim_state_jack_out));
     },
     "SetLedJackState JACKOUT"},
    {[](VexoApi& keypad, const DEVICE_INFO& s) { return keypad.SetLedLevel(s.led_level, kTimeoutMs); },
     [](const DEVICE_INFO& s) { Print(" Successful in SetLedLevel %x\r\n", Hex(s.led_level)); }, "SetLedLevel"},
    {[](VexoApi& keypad, const DEVICE_INFO& s) {
         return keypad.LoadCodeTable(reinterpret_cast<const char*>(s.code_table), vexo::kCodeTableLength, kTimeoutMs);
     },
     [](const DEVICE_INFO&) { Print(" Successful in LoadCodeTable\r\n"); }, "LoadCodeTable"},
    {[](VexoApi& keypad, const DEVICE_INFO& s) { return keypad.SetKeypadTable(s.keypad_table, kTimeoutMs); },
     [](const DEVICE_INFO& s) { Print(" Successful in SetKeypadTable %x\r\n", Hex(s.keypad_table)); },
     "SetKeypadTable"},
    {[](VexoApi& keypad, const DEVICE_INFO& s) { return keypad.SetSerialNumber(s.serial_number.c_str(), kTimeoutMs); },
     [](const DEVICE_INFO& s) { Print(" Successful in setting serial number %s\r\n", s.serial_number.c_str()); },
     "SetSerialNumber"},
    {[](VexoApi& keypad, const DEVICE_INFO&) { return keypad.WriteDefaultToFlash(kTimeoutMs); },
     [](const DEVICE_INFO&) { Print(" Successful in write to flash\r\n"); }, "WriteDefaultToFlash"},
};

}  // namespace

void RestoreSettings(VexoApi& keypad, const DEVICE_INFO& settings) {
    for (const RestoreStep& step : kSteps) {
        const std::int32_t result = step.send(keypad, settings);
        if (result == 0) {
            step.reportSuccess(settings);
        } else {
            // The cause line is given the library's own code, while the line after it shows the
            // fixed 1, as in "SetLedLevel failed 1".
            ReportLibraryCause(std::string("restoring the settings: ") + step.failedCall, result);
            Print("%s failed %d \r\n", step.failedCall, kFailedCall);
        }
    }
}
