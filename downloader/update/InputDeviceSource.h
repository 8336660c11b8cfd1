// The platform's list of attached input devices, as the device probe reads it.
//
// One implementation per platform, each in its own file: on Linux the HID
// devices of hidapi's enumeration (InputDeviceSourceLinux.cpp), on Windows
// the Raw Input device list (InputDeviceSourceWindows.cpp). The probe's
// messages and results live in DeviceProbe.cpp, apart from
// where the list comes from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vexo::downloader {

struct InputDeviceInfo {
    bool is_hid = false;  // mouse and keyboard entries are not HID entries
    std::uint16_t vendor_id = 0;
    std::uint16_t product_id = 0;
};

class InputDeviceSource {
public:
    // Each result has the probe's defined text; a platform's source returns
    // those it can meet (hidapi's: OK, NO_DEVICES, NO_MEMORY, and entries OK).
    enum class ListResult { OK, NO_DEVICES, NO_MEMORY, LIST_UNREADABLE };
    // The steps of reading one entry, in the order in which they can fail.
    enum class EntryResult { OK, NAME_LENGTH_FAILED, NAME_MEMORY_FAILED, NAME_FAILED, INFO_FAILED };

    virtual ~InputDeviceSource() = default;

    // Takes a snapshot of the attached devices, in the platform's stable order.
    virtual ListResult Load() = 0;
    // Entries of the last snapshot taken by Load.
    virtual std::size_t Count() const = 0;
    // Reads entry index (below Count) into info; info is valid only on OK.
    virtual EntryResult Read(std::size_t index, InputDeviceInfo& info) = 0;
};

// The source of this platform; null when there is no memory for it. With a
// keypad port, devices of vendor 0x2047 on other ports are left out, where
// the platform can tell the port (Linux).
std::unique_ptr<InputDeviceSource> MakePlatformInputDeviceSource(const std::string& keypadPort = {});

}  // namespace vexo::downloader
