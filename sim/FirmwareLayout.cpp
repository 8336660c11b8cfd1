/*
 * Encodes and decodes the two flash records, version text and settings, and converts settings
 * between their fixed-size and std::string forms. Settings pass through ToPod into a record closed
 * by a CRC; reading checks that record before using its fields, and FromPod turns the result back.
 * The encoder and the reader each spell out the same byte offsets, so a layout change must be made
 * in both. The version record has a tag but no checksum.
 */
#include "FirmwareLayout.h"

#include <algorithm>
#include <cstring>

namespace vexosim {
namespace {

constexpr std::uint8_t kSettingsFormat = 1;
// The CRC covers bytes 0 to 63 and follows them directly, which makes the record 66 bytes long.
constexpr std::size_t kSettingsCrcOffset = 64;
constexpr std::size_t kSettingsRecordSize = 66;
// The gap of 64 bytes keeps the code clear of the version record, which takes at most 4 + 24 + 1 =
// 29 bytes.
constexpr std::uint32_t kMinimalEntry = kVersionRecordAddress + 0x40;

}  // namespace

std::uint16_t Crc16(std::span<const std::uint8_t> bytes) {
    std::uint16_t crc = 0xFFFF;
    for (std::uint8_t byte : bytes) {
        // Each byte enters at the top of the register and is worked off highest bit first; the
        // casts drop bits shifted beyond 16. Empty input returns 0xFFFF.
        crc = static_cast<std::uint16_t>(crc ^ (byte << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

std::string ReadVersion(const Memory& memory) {
    std::uint8_t tag[4];
    memory.Read(kVersionRecordAddress, tag);
    if (std::memcmp(tag, kVersionRecordTag, sizeof tag) != 0) return {};
    std::string text;
    // Stops at the terminating zero or after kMaxVersionLength characters, so a record without its
    // zero cannot make the read run on.
    for (std::uint32_t a = kVersionRecordAddress + 4; text.size() < kMaxVersionLength; ++a) {
        const std::uint8_t c = memory.ReadByte(a);
        if (c == 0) break;
        text.push_back(static_cast<char>(c));
    }
    return text;
}

std::vector<std::uint8_t> EncodeVersionRecord(const std::string& text) {
    // Sized once, so the terminating zero is already in place.
    std::vector<std::uint8_t> record(4 + text.size() + 1, 0);
    std::memcpy(record.data(), kVersionRecordTag, 4);
    // Copied as is: a zero inside the text would make ReadVersion stop there.
    std::copy(text.begin(), text.end(), record.begin() + 4);
    return record;
}

std::vector<std::uint8_t> EncodeSettingsRecord(const SettingsPod& s) {
    // The tag fills bytes 0 to 3, the format byte 4 and the single-byte fields 5 to 11; the code
    // table starts at 12 and the serial number at 32. Bytes not written stay zero and still count
    // towards the CRC.
    std::vector<std::uint8_t> record(kSettingsRecordSize, 0);
    std::memcpy(record.data(), kSettingsRecordTag, 4);
    record[4] = kSettingsFormat;
    record[5] = s.led_level;
    record[6] = s.led_state_jack_in;
    record[7] = s.led_state_jack_out;
    record[8] = s.dim_state_jack_in;
    record[9] = s.dim_state_jack_out;
    record[10] = s.jack_status;
    record[11] = s.keypad_table;
    std::memcpy(record.data() + 12, s.code_table, kCodeTableLength);
    std::memcpy(record.data() + 32, s.serial_number, kSerialCapacity);
    // ReadSettingsRecord refuses a record whose last serial byte is not zero. This must come
    // before the CRC is computed, or the sum would not match.
    record[32 + kSerialCapacity - 1] = 0;
    const std::uint16_t crc = Crc16(std::span(record).first(kSettingsCrcOffset));
    // Low byte first: a CRC of 0x29B1 is stored as B1 29.
    record[kSettingsCrcOffset] = static_cast<std::uint8_t>(crc & 0xFF);
    record[kSettingsCrcOffset + 1] = static_cast<std::uint8_t>(crc >> 8);
    return record;
}

std::optional<SettingsPod> ReadSettingsRecord(const Memory& memory) {
    std::uint8_t record[kSettingsRecordSize];
    memory.Read(kSettingsSegmentAddress, record);
    const std::uint16_t crc = Crc16(std::span(record).first(kSettingsCrcOffset));
    // A matching CRC alone does not prove the tag, the format or the serial's terminator, so all
    // must hold before a field is used.
    if (std::memcmp(record, kSettingsRecordTag, 4) != 0 || record[4] != kSettingsFormat ||
        record[kSettingsCrcOffset] != (crc & 0xFF) || record[kSettingsCrcOffset + 1] != (crc >> 8) ||
        record[32 + kSerialCapacity - 1] != 0)
        return std::nullopt;
    SettingsPod s{};
    s.led_level = record[5];
    s.led_state_jack_in = record[6];
    s.led_state_jack_out = record[7];
    s.dim_state_jack_in = record[8];
    s.dim_state_jack_out = record[9];
    s.jack_status = record[10];
    s.keypad_table = record[11];
    std::memcpy(s.code_table, record + 12, kCodeTableLength);
    std::memcpy(s.serial_number, record + 32, kSerialCapacity);
    return s;
}

FlashResult WriteSettingsRecord(Memory& memory, const SettingsPod& settings) {
    // Programming flash can only turn ones into zeros, so the old record has to be erased first.
    FlashResult erase = memory.EraseSegment(kSettingsSegmentAddress);
    FlashResult program = memory.Program(kSettingsSegmentAddress, EncodeSettingsRecord(settings));
    return {program.status, erase.micros + program.micros};
}

SettingsPod ToPod(const Settings& s) {
    SettingsPod pod{};
    pod.led_level = s.led_level;
    pod.led_state_jack_in = s.led_state_jack_in;
    pod.led_state_jack_out = s.led_state_jack_out;
    pod.dim_state_jack_in = s.dim_state_jack_in;
    pod.dim_state_jack_out = s.dim_state_jack_out;
    pod.jack_status = s.jack_status;
    pod.keypad_table = s.keypad_table;
    std::memcpy(pod.code_table, s.code_table, kCodeTableLength);
    // Ends at a zero inside the string, if there is one, and leaves at least one byte of the
    // zeroed array as terminator.
    const std::size_t n = std::min(std::strlen(s.serial_number.c_str()), kSerialCapacity - 1);
    std::memcpy(pod.serial_number, s.serial_number.data(), n);
    return pod;
}

Settings FromPod(const SettingsPod& pod) {
    Settings s;
    s.led_level = pod.led_level;
    s.led_state_jack_in = pod.led_state_jack_in;
    s.led_state_jack_out = pod.led_state_jack_out;
    s.dim_state_jack_in = pod.dim_state_jack_in;
    s.dim_state_jack_out = pod.dim_state_jack_out;
    s.jack_status = pod.jack_status;
    s.keypad_table = pod.keypad_table;
    std::memcpy(s.code_table, pod.code_table, kCodeTableLength);
    // The bounded length copes with a serial array that has no terminating zero.
    s.serial_number.assign(pod.serial_number, strnlen(pod.serial_number, kSerialCapacity));
    return s;
}

void ClipSerial(SettingsPod& settings, std::size_t versionLength) {
    const std::size_t keep = MaxSerialLength(versionLength);
    const std::size_t length = strnlen(settings.serial_number, kSerialCapacity);
    // Clears to the end of the array, so no cut characters remain behind the terminator. With keep
    // 10, a serial of 14 characters is cut to 10, while one of 6 stays whole.
    std::memset(settings.serial_number + std::min(keep, length), 0, kSerialCapacity - std::min(keep, length));
}

void ProgramMinimalImage(Memory& memory, const std::string& version) {
    memory.Program(kVersionRecordAddress, EncodeVersionRecord(version));
    // MSP430 "JMP $": the application idles; the keypad model stands in for its code.
    const std::uint8_t loop[] = {0xFF, 0x3F};
    memory.Program(kMinimalEntry, loop);
    // The reset vector is a 16-bit address stored low byte first, as the MSP430 reads it.
    const std::uint8_t reset[] = {kMinimalEntry & 0xFF, (kMinimalEntry >> 8) & 0xFF};
    memory.Program(kResetVector, reset);
}

}  // namespace vexosim
