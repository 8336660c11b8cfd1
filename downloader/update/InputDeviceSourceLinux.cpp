// Linux: the attached devices are the HID devices of hidapi's enumeration, in
// enumeration order, its keyboard and mouse collections marked as Raw Input
// marks them. hidapi comes from the VexoApi library, so that a process
// holds one copy of it.
#include <hidapi.h>

#include <new>
#include <vector>

#include "facts/DeviceFacts.h"
#include "InputDeviceSource.h"
#include "device/UsbPort.h"

namespace vexo::downloader {

namespace {

constexpr unsigned short kGenericDesktopPage = 0x01;
constexpr unsigned short kMouseUsage = 0x02;
constexpr unsigned short kKeyboardUsage = 0x06;

// Raw Input lists keyboard and mouse collections as such, not as HID
// entries; hidapi lists them among the rest.
bool IsHidEntry(const hid_device_info& entry) {
    return entry.usage_page != kGenericDesktopPage || (entry.usage != kMouseUsage && entry.usage != kKeyboardUsage);
}

class HidapiDeviceSource final : public InputDeviceSource {
public:
    explicit HidapiDeviceSource(std::string port) : keypadPort(std::move(port)) {}

    ListResult Load() override {
        devices.clear();
        // hidapi gives no list both when there are no devices and when the
        // enumeration fails; either reads as no devices.
        hid_device_info* list = hid_enumerate(0, 0);
        if (list == nullptr) {
            hid_exit();
            return ListResult::NO_DEVICES;
        }
        ListResult result = ListResult::OK;
        try {
            for (const hid_device_info* entry = list; entry != nullptr; entry = entry->next) {
                if (!OfAnotherKeypad(*entry))
                    devices.push_back(InputDeviceInfo{IsHidEntry(*entry), entry->vendor_id, entry->product_id});
            }
        } catch (const std::bad_alloc&) {
            devices.clear();
            result = ListResult::NO_MEMORY;
        }
        hid_free_enumeration(list);
        // Nothing of hidapi's is kept open between probes.
        hid_exit();
        return result;
    }

    std::size_t Count() const override { return devices.size(); }

    EntryResult Read(std::size_t index, InputDeviceInfo& info) override {
        info = devices.at(index);
        return EntryResult::OK;
    }

private:
    bool OfAnotherKeypad(const hid_device_info& entry) const {
        return !keypadPort.empty() && entry.vendor_id == vexo::kVendorId && vexo::UsbPortOf(entry.path) != keypadPort;
    }

    std::string keypadPort;
    std::vector<InputDeviceInfo> devices;
};

}  // namespace

std::unique_ptr<InputDeviceSource> MakePlatformInputDeviceSource(const std::string& keypadPort) {
    return std::unique_ptr<InputDeviceSource>(new (std::nothrow) HidapiDeviceSource(keypadPort));
}

}  // namespace vexo::downloader
