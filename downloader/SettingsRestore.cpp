#include "SettingsRestore.h"

#include "Output.h"

namespace {

constexpr std::int32_t kDeviceTimeoutMs = 3000;
constexpr int kJackIn = 1;
constexpr int kJackOut = 2;
constexpr int kCodeTableLength = 20;
// The failure lines show 1 for a failed call, never the library's code.
constexpr int kFailedCall = 1;

unsigned Hex(std::uint8_t value) { return value; }

}  // namespace

void RestoreSettings(VexoApi& keypad, const DEVICE_INFO& settings)
{
    if (keypad.SetLedJackState(kJackIn, settings.led_state_jack_in, settings.dim_state_jack_in, kDeviceTimeoutMs) == 0)
        Print(" Successful in setting for LED JACK IN STATE led_state_jack_in %x dim_state_jack_in %x \r\n",
              Hex(settings.led_state_jack_in), Hex(settings.dim_state_jack_in));
    else
        Print("SetLedJackState JACKIN failed %d \r\n", kFailedCall);

    if (keypad.SetLedJackState(kJackOut, settings.led_state_jack_out, settings.dim_state_jack_out, kDeviceTimeoutMs) ==
        0)
        Print(" Successful in setting for LED JACK OUT STATE led_state_jack_out %x dim_state_jack_out %x \r\n",
              Hex(settings.led_state_jack_out), Hex(settings.dim_state_jack_out));
    else
        Print("SetLedJackState JACKOUT failed %d \r\n", kFailedCall);

    if (keypad.SetLedLevel(settings.led_level, kDeviceTimeoutMs) == 0)
        Print(" Successful in SetLedLevel %x\r\n", Hex(settings.led_level));
    else
        Print("SetLedLevel failed %d \r\n", kFailedCall);

    if (keypad.LoadCodeTable(reinterpret_cast<const char*>(settings.code_table), kCodeTableLength,
                             kDeviceTimeoutMs) == 0)
        Print(" Successful in LoadCodeTable\r\n");
    else
        Print("LoadCodeTable failed %d \r\n", kFailedCall);

    if (keypad.SetKeypadTable(settings.keypad_table, kDeviceTimeoutMs) == 0)
        Print(" Successful in SetKeypadTable %x\r\n", Hex(settings.keypad_table));
    else
        Print("SetKeypadTable failed %d \r\n", kFailedCall);

    if (keypad.SetSerialNumber(settings.serial_number.c_str(), kDeviceTimeoutMs) == 0)
        Print(" Successful in setting serial number %s\r\n", settings.serial_number.c_str());
    else
        Print("SetSerialNumber failed %d \r\n", kFailedCall);

    if (keypad.WriteDefaultToFlash(kDeviceTimeoutMs) == 0)
        Print(" Successful in write to flash\r\n");
    else
        Print("WriteDefaultToFlash failed %d \r\n", kFailedCall);
}
