/*
 * Decides whether a firmware file may go to the keypad, and yields its parsed image if so. The
 * checks run from cheap to specific: the file exists, can be read, parses as TI-TXT, holds data,
 * lies in flash and stays clear of information segment A. The first failing check prints its
 * reason and ends the work, so one message appears per file. No step here talks to the device.
 */
#include "FirmwareCheck.h"

#include <sys/stat.h>

#include <optional>
#include <string>
#include <utility>

#include "bsl/ChipMemory.h"
#include "bsl/FirmwareFile.h"
#include "console/Console.h"
#include "bsl/TiTxt.h"
#include "text/WideText.h"

namespace vexo::downloader {

namespace {

// An address range with both ends included, which is why the exclusive end constants below are
// used less 1.
struct Region {
    std::uint32_t first;
    std::uint32_t last;
};

// Where the keypad's MSP430F5529 keeps firmware: information memory and main
// flash.
constexpr Region kFlashRegions[] = {{chip::kInfoStart, chip::kInfoEnd - 1},
                                    {chip::kMainFlashFirst, chip::kMainFlashLast}};
// Information segment A, which the loader keeps locked: its erase and its
// writes fail.
constexpr Region kInfoSegmentA = {chip::kInfoSegmentAStart, chip::kInfoEnd - 1};

// The whole range must fit in a single region. One that starts in information memory and ends in
// main flash is refused, since neither region holds both ends.
bool InFlash(std::uint32_t first, std::uint32_t last) {
    for (const Region& region : kFlashRegions)
        if (first >= region.first && last <= region.last) return true;
    return false;
}

// The first address of a section that does not lie wholly in one flash region.
std::optional<std::uint32_t> OutsideFlash(const vexo::titxt::Image& image) {
    for (const vexo::titxt::Section& section : image.sections) {
        // Without this skip, the last address of an empty section would come out one below its
        // first.
        if (section.bytes.empty()) continue;
        // The last byte's address, included: 16 bytes at 0x4400 end at 0x440F.
        const std::uint32_t last = section.address + static_cast<std::uint32_t>(section.bytes.size()) - 1;
        if (!InFlash(section.address, last)) return section.address;
    }
    return std::nullopt;
}

// The first address of a section that reaches into information segment A.
std::optional<std::uint32_t> InInfoSegmentA(const vexo::titxt::Image& image) {
    for (const vexo::titxt::Section& section : image.sections) {
        if (section.bytes.empty()) continue;
        const std::uint32_t last = section.address + static_cast<std::uint32_t>(section.bytes.size()) - 1;
        // Tests for overlap, not containment, so a single shared byte is enough. A section of 32
        // bytes that starts 16 bytes before segment A is caught, and the address returned is the
        // section's start, which then lies before the segment.
        if (section.address <= kInfoSegmentA.last && last >= kInfoSegmentA.first) return section.address;
    }
    return std::nullopt;
}

}  // namespace

bool FirmwareFileExists(const char* path) {
    struct stat status{};
    // The path must not be null, as its first character is read at once. A directory or a device
    // fails the last test and so counts as no file.
    return path[0] != '\0' && stat(path, &status) == 0 && S_ISREG(status.st_mode);
}

std::optional<vexo::titxt::Image> CheckFirmwareFile(const char* path) {
    if (!FirmwareFileExists(path)) {
        Print("Filename does not exist\r\n");
        return std::nullopt;
    }
    const std::string name = vexo::FileNameText(path);
    const std::optional<std::string> text = vexo::titxt::ReadFirmwareText(path);
    if (!text) {
        Print("Firmware file %s cannot be read (too large, or no permission); nothing was changed on the device\r\n",
              name.c_str());
        return std::nullopt;
    }
    vexo::titxt::ParseResult parsed = vexo::titxt::Parse(*text);
    if (!parsed.ok) {
        Print("Firmware file %s is not a valid TI-TXT file: line %zu: %s; nothing was changed on the device\r\n",
              name.c_str(), parsed.errorLine, parsed.error.c_str());
        return std::nullopt;
    }
    // The two address checks below skip empty sections, so an image without data would pass them
    // both.
    if (parsed.image.DataBytes() == 0) {
        Print("Firmware file %s holds no data; nothing was changed on the device\r\n", name.c_str());
        return std::nullopt;
    }
    if (const auto address = OutsideFlash(parsed.image)) {
        Print(
            "Firmware file %s has data outside the keypad's flash (section at 0x%X); nothing was changed on the "
            "device\r\n",
            name.c_str(), static_cast<unsigned>(*address));
        return std::nullopt;
    }
    // Segment A is part of the information memory region, so its data passes the flash check and
    // needs this one, with a message that says how to mend the file.
    if (const auto address = InInfoSegmentA(parsed.image)) {
        Print(
            "Firmware file %s has data for information segment A (0x%X-0x%X, section at 0x%X), which the "
            "keypad's loader keeps locked; remove that data from the file (segments B to D, 0x%X-0x%X, can "
            "be written); nothing was changed on the device\r\n",
            name.c_str(), unsigned{kInfoSegmentA.first}, unsigned{kInfoSegmentA.last}, static_cast<unsigned>(*address),
            unsigned{chip::kInfoStart}, unsigned{kInfoSegmentA.first - 1});
        return std::nullopt;
    }
    // The image is a member of parsed, not a local of its own, so without std::move it would be
    // copied.
    return std::move(parsed.image);
}

}  // namespace vexo::downloader
