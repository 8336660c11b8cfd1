// vexosim-mkfw: writes a sample keypad firmware image as TI-TXT, for the
// virtual keypad, the tests and the demo. The content is a function of the
// version text and the size alone, so builds are reproducible.
//
// Layout of an image of SIZE bytes (main flash 0x4400-0xFFFF and
// 0x10000-0x243FF):
//   @4400   the version record ("VXFW", the version text, a zero byte), the
//           start-up code at 0x4440 (the reset handler: stack pointer, watchdog
//           off, call main), interrupt handlers from 0x4480, a default trap
//           handler at 0x44A0, then code; half of what is not the vector
//           table, at most up to 0xFF7F.
//   @FF80   the vector table: the reset vector 0xFFFE points to 0x4440, the
//           peripheral vectors 0xFFD2-0xFFFC to handlers, the reserved ones
//           below to the trap handler.
//   @10000  the rest: constant tables above 64 KB.
// The settings segment 0x24200-0x243FF is covered only by images of more
// than 130560 bytes (the full 131072 of main flash).
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "sim/VexoSim.h"

namespace {

constexpr const char* kUsage =
    "usage: vexosim-mkfw --version TEXT --size BYTES OUTPUT\n"
    "  writes a sample keypad firmware of BYTES bytes (1024 to 131072) whose\n"
    "  version record says TEXT, as TI-TXT (16 bytes a line, CR LF) to OUTPUT\n";

constexpr std::uint32_t kLowStart = 0x4400;
constexpr std::uint32_t kLowLimit = 0xFF80;  // the vector table follows
constexpr std::uint32_t kHighStart = 0x10000;
constexpr std::uint32_t kHighLimit = 0x24400;
constexpr std::uint32_t kVectors = 0xFF80;
constexpr std::uint32_t kVectorBytes = 0x80;
constexpr std::uint32_t kEntry = 0x4440;
constexpr std::uint32_t kMain = 0x4460;
constexpr std::uint32_t kHandlers = 0x4480;
constexpr std::uint32_t kTrap = 0x44A0;
constexpr std::uint32_t kCodeStart = 0x44C0;
constexpr std::size_t kMinSize = 1024;
constexpr std::size_t kMaxSize = (kLowLimit - kLowStart) + kVectorBytes + (kHighLimit - kHighStart);

// xorshift32, seeded from the version text (FNV-1a).
class Filler {
public:
    explicit Filler(const std::string& seedText) {
        std::uint32_t h = 2166136261u;
        for (unsigned char c : seedText) h = (h ^ c) * 16777619u;
        state = h != 0 ? h : 1;
    }
    std::uint8_t Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<std::uint8_t>(state >> 24);
    }

private:
    std::uint32_t state;
};

void PutWord(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t word) {
    bytes[at] = static_cast<std::uint8_t>(word & 0xFF);
    bytes[at + 1] = static_cast<std::uint8_t>((word >> 8) & 0xFF);
}

void Put(std::vector<std::uint8_t>& bytes, std::size_t at, std::initializer_list<std::uint8_t> values) {
    for (std::uint8_t v : values) bytes[at++] = v;
}

vexosim::FirmwareImage MakeImage(const std::string& version, std::size_t size) {
    Filler filler(version + "/" + std::to_string(size));
    const std::size_t payload = size - kVectorBytes;
    const std::size_t lowSize = std::min<std::size_t>((payload + 1) / 2, kLowLimit - kLowStart);
    const std::size_t highSize = payload - lowSize;

    std::vector<std::uint8_t> low(lowSize);
    for (std::uint8_t& b : low) b = filler.Next();
    std::fill(low.begin(), low.begin() + (kCodeStart - kLowStart), 0xFF);
    const std::vector<std::uint8_t> record = {'V', 'X', 'F', 'W'};
    std::copy(record.begin(), record.end(), low.begin());
    std::copy(version.begin(), version.end(), low.begin() + 4);
    low[4 + version.size()] = 0x00;
    // Reset handler: MOV #0x4400,SP; MOV #0x5A80,&WDTCTL; CALL #main; JMP $.
    Put(low, kEntry - kLowStart, {0x31, 0x40, 0x00, 0x44, 0xB2, 0x40, 0x80, 0x5A, 0x5C, 0x01, 0xB0, 0x12});
    PutWord(low, kEntry - kLowStart + 12, kMain);
    Put(low, kEntry - kLowStart + 14, {0xFF, 0x3F});
    // main: the keypad's loop lives in the model; here it idles (JMP $).
    Put(low, kMain - kLowStart, {0xFF, 0x3F});
    // Handlers: RETI, NOP each; the trap handler: RETI.
    for (std::uint32_t h = 0; h < 8; ++h) Put(low, kHandlers - kLowStart + 4 * h, {0x00, 0x13, 0x03, 0x43});
    Put(low, kTrap - kLowStart, {0x00, 0x13});

    std::vector<std::uint8_t> high(highSize);
    for (std::uint8_t& b : high) b = filler.Next();

    std::vector<std::uint8_t> vectors(kVectorBytes);
    for (std::uint32_t v = kVectors; v < kVectors + kVectorBytes; v += 2) {
        std::uint32_t target = kTrap;
        if (v >= 0xFFD2 && v <= 0xFFFC) target = kHandlers + 4 * ((v - 0xFFD2) / 2 % 8);
        if (v == 0xFFFE) target = kEntry;
        PutWord(vectors, v - kVectors, target);
    }

    vexosim::FirmwareImage image;
    // In address order, as the chip maker's tools write them.
    image.sections.push_back({kLowStart, std::move(low)});
    image.sections.push_back({kVectors, std::move(vectors)});
    if (!high.empty()) image.sections.push_back({kHighStart, std::move(high)});
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    std::string version;
    std::string output;
    long size = -1;
    bool haveVersion = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--version" || arg == "--size") && i + 1 < argc) {
            const std::string value = argv[++i];
            if (arg == "--version") {
                version = value;
                haveVersion = true;
            } else {
                char* end = nullptr;
                size = std::strtol(value.c_str(), &end, 0);
                if (value.empty() || *end != '\0') size = -1;
            }
        } else if (output.empty() && !arg.starts_with("--")) {
            output = arg;
        } else {
            std::cerr << "vexosim-mkfw: unexpected argument \"" << arg << "\"\n" << kUsage;
            return 2;
        }
    }
    if (!haveVersion || output.empty() || size < 0) {
        std::cerr << "vexosim-mkfw: --version, --size and OUTPUT are needed\n" << kUsage;
        return 2;
    }
    if (version.empty() || version.size() > vexosim::kMaxVersionLength || version.find('\0') != std::string::npos) {
        std::cerr << "vexosim-mkfw: the version text needs 1 to " << vexosim::kMaxVersionLength << " characters\n";
        return 2;
    }
    if (size < static_cast<long>(kMinSize) || size > static_cast<long>(kMaxSize)) {
        std::cerr << "vexosim-mkfw: --size must be " << kMinSize << " to " << kMaxSize << " bytes\n";
        return 2;
    }
    const std::string text = vexosim::FormatTiTxt(MakeImage(version, static_cast<std::size_t>(size)));
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::cerr << "vexosim-mkfw: cannot write " << output << "\n";
        return 1;
    }
    return 0;
}
