// What the downloader prints, as the process tests expect it: the fixed
// texts and the blocks built from a keypad's settings. Shared by the Linux
// and the Windows process tests.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>

#include "sim/VexoSim.h"

namespace zintaltest {

// Holds the fixed texts that the downloader's output is compared with, and builds the parts that
// depend on a keypad's settings. Block, Restored and Transfer each return one stretch of output,
// to be joined with the fixed texts, and Hex writes the numbers in the first two. MaskLocalTime
// works on the other side: captured output has to pass through it before it can equal
// kLaunchBanner, where letters stand in place of the clock's digits. Line ends belong to the
// texts, some being \r\n and others a bare \n.
inline const std::string kBanner = "Zintal Downloader Console Utility Version V1.0\r\n\r\n";
inline const std::string kUsage =
    "Program Usage: ZintalDownloaderUtility -p PRODUCT -f filename -r NUMBER \r\n"
    " ZintalDownloaderUtility -p PRODUCT -v\r\n";
inline const std::string kNoProduct = "Product does not exist\r\n";
inline const std::string kNoFile = "Filename does not exist\r\n";
inline const std::string kRule = "========================================================================\r\n\r\n";
inline const std::string kDispose = "Dispose \r\nDispose 1\r\nDispose 2\r\nDispose 3\r\nDispose 4\r\n";
// 2495 is 0x09BF in decimal and 8263 is 0x2047, whose hex digits appear again after VID.
inline const std::string kProbeApplication =
    "Vendor Id:8263\nProduct Id:2495\nDevice manager: found device with VID: 2047 PID: 2495\n";
inline const std::string kProbeLoader =
    "Vendor Id:8263\nProduct Id:512\nDevice manager: found device with VID: 2047 PID: 512\n";

// Settings with distinct values, hex letters among them, and the two dim
// states apart so that their order shows.
inline vexosim::Settings KnownSettings() {
    vexosim::Settings settings;
    settings.led_level = 0x1f;
    settings.led_state_jack_in = 0x3;
    settings.led_state_jack_out = 0xa;
    settings.dim_state_jack_in = 0x1;
    settings.dim_state_jack_out = 0xc;
    settings.jack_status = 0x7;
    settings.keypad_table = 0x2;
    const std::uint8_t codes[20] = {0x3a, 0x0f, 0x00, 0xff, 0x10, 0x21, 0x32, 0x43, 0x54, 0x65,
                                    0x76, 0x87, 0x98, 0xa9, 0xba, 0xcb, 0xdc, 0xed, 0xfe, 0x01};
    // std::copy does not check the target, so code_table must have room for all 20 codes.
    std::copy(std::begin(codes), std::end(codes), settings.code_table);
    settings.serial_number = "SN-4711";
    return settings;
}
inline const char* const kFirmwareVersion = "3.4.1";

// Carries its own line end, because Block puts the first settings line straight after its title.
inline const std::string kBefore = "Device Information before firmware upgrade: \r\n";

inline const std::string kAfterUpgrade = "Device Information after firmware upgrade: \r\n";
inline const std::string kAfterRestore = "Device Information after values restored: \r\n";
inline const std::string kLaunchBanner =
    "\n------------------------------------------\n"
    "BSL Scripting application 1.06\n"
    "The local time is: hh:mm on dd.mm.yyyy\n"
    "------------------------------------------\n";
// Built from kLaunchBanner when the program starts, so it has to stay below it.
inline const std::string kLauncherReady = kLaunchBanner + "Password Sent Successfully\r\nSending RAM BSL \r\n";

// True when text holds, at position at, shape with a digit wherever shape has '0'.
inline bool HasShapeAt(const std::string& text, std::size_t at, std::string_view shape) {
    // The caller must keep at within text.size(), or the unsigned subtraction wraps round and the
    // check passes. MaskLocalTime does so, as its position directly follows a text it has found.
    if (text.size() - at < shape.size()) return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const char c = text[at + i];
        // The cast is needed because isdigit is undefined for negative char values. With the shape
        // "00:00", "09:41" fits and "9:41" does not.
        if (shape[i] == '0' ? !std::isdigit(static_cast<unsigned char>(c)) : c != shape[i]) return false;
    }
    return true;
}

// Masks only readings of the exact shape; one in another form stays as it is, so that a comparison
// with the banner shows it.
inline std::string MaskLocalTime(std::string out) {
    const std::string_view lead = "The local time is: ";
    const std::string_view shape = "00:00 on 00.00.0000\n";
    for (std::size_t at = out.find(lead); at != std::string::npos; at = out.find(lead, at + 1)) {
        const std::size_t time = at + lead.size();
        // The new text is as long as the shape, 20 characters, so the replacement moves nothing
        // behind it and the search can go on from at.
        if (HasShapeAt(out, time, shape)) out.replace(time, shape.size(), "hh:mm on dd.mm.yyyy\n");
    }
    return out;
}

// Lower case without prefix or padding, so 0x0f gives "f".
inline std::string Hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

// The led states are listed with jack IN first, the dim states with jack OUT first, so
// KnownSettings gives 3, a, c, 1 in that order. The jack status does not appear in the block.
inline std::string Block(const std::string& title, const vexosim::Settings& s, const std::string& version) {
    std::string codes;
    // Each code has a blank on both sides, so neighbours stand two blanks apart: 0x3a and 0x0f
    // give " 3a  f ".
    for (const std::uint8_t code : s.code_table) codes += " " + Hex(code) + " ";
    return kRule + title + "leds for jack IN " + Hex(s.led_state_jack_in) + "\r\nleds for jack OUT " +
           Hex(s.led_state_jack_out) + "\r\nLed DIM for jack OUT " + Hex(s.dim_state_jack_out) +
           "\r\nLed DIM for jack IN " + Hex(s.dim_state_jack_in) + "\r\nLed Brightness " + Hex(s.led_level) +
           "\r\nKeypad Table " + Hex(s.keypad_table) + "\r\nKeycode values : \r\n" + codes + "\r\nVersion Number " +
           version + "\r\nSerial Number " + s.serial_number + "\r\n" + kRule;
}

// Describes a run in which every restoring step succeeded. Here each led state is paired with its
// own dim state, jack IN first, so KnownSettings gives 3 with 1 and then a with c, unlike the
// order in Block.
inline std::string Restored(const vexosim::Settings& s) {
    return "Restore all the values back \r\n"
           " Successful in setting for LED JACK IN STATE led_state_jack_in " +
           Hex(s.led_state_jack_in) + " dim_state_jack_in " + Hex(s.dim_state_jack_in) +
           " \r\n"
           " Successful in setting for LED JACK OUT STATE led_state_jack_out " +
           Hex(s.led_state_jack_out) + " dim_state_jack_out " + Hex(s.dim_state_jack_out) +
           " \r\n"
           " Successful in SetLedLevel " +
           Hex(s.led_level) +
           "\r\n"
           " Successful in LoadCodeTable\r\n"
           " Successful in SetKeypadTable " +
           Hex(s.keypad_table) +
           "\r\n"
           " Successful in setting serial number " +
           s.serial_number +
           "\r\n"
           " Successful in write to flash\r\n";
}

// The transfer after a launch, on a keypad whose loader wiped its flash.
inline std::string Transfer(const std::string& file) {
    return "Sending " + file +
           "\r\nFirmware Sent\r\nVerifying memory\r\nMemory successfully verified\r\n"
           "Resetting Device...\r\nStarting application\r\n";
}

// Settings as the keypad holds them, without the jack status, which the
// update neither reads back nor restores.
inline vexosim::Settings WithoutJack(vexosim::Settings s) {
    // s is a copy, so the caller's settings keep their jack status.
    s.jack_status = 0;
    return s;
}

}  // namespace zintaltest
