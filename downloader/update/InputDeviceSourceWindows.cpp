// Windows: the attached devices are the entries of the Raw Input device list,
// in the system's list order. Each entry is read in the platform's query
// order: the name's length, the name (read and not used), the device
// information.
#include <windows.h>

#include <memory>
#include <new>

#include "InputDeviceSource.h"

namespace vexo::downloader {

namespace {

constexpr UINT kFailed = static_cast<UINT>(-1);

class RawInputDeviceSource final : public InputDeviceSource {
public:
    ListResult Load() override {
        list.reset();
        count = 0;
        // A failed count query leaves the count at 0: no devices.
        UINT devices = 0;
        ::GetRawInputDeviceList(nullptr, &devices, sizeof(RAWINPUTDEVICELIST));
        if (devices == 0) return ListResult::NO_DEVICES;
        list.reset(new (std::nothrow) RAWINPUTDEVICELIST[devices]);
        if (!list) return ListResult::NO_MEMORY;
        const UINT filled = ::GetRawInputDeviceList(list.get(), &devices, sizeof(RAWINPUTDEVICELIST));
        if (filled == kFailed) {
            list.reset();
            return ListResult::LIST_UNREADABLE;
        }
        count = filled;
        return ListResult::OK;
    }

    std::size_t Count() const override { return count; }

    EntryResult Read(std::size_t index, InputDeviceInfo& info) override {
        const HANDLE device = list[index].hDevice;
        UINT nameLength = 0;
        if (Failed(::GetRawInputDeviceInfoA(device, RIDI_DEVICENAME, nullptr, &nameLength))) {
            return EntryResult::NAME_LENGTH_FAILED;
        }
        const std::unique_ptr<char[]> name(new (std::nothrow) char[(nameLength + 1) * 2]);
        if (!name) return EntryResult::NAME_MEMORY_FAILED;
        if (Failed(::GetRawInputDeviceInfoA(device, RIDI_DEVICENAME, name.get(), &nameLength))) {
            return EntryResult::NAME_FAILED;
        }
        RID_DEVICE_INFO deviceInfo{};
        deviceInfo.cbSize = sizeof deviceInfo;
        UINT infoSize = sizeof deviceInfo;
        if (Failed(::GetRawInputDeviceInfoA(device, RIDI_DEVICEINFO, &deviceInfo, &infoSize))) {
            return EntryResult::INFO_FAILED;
        }
        info.is_hid = deviceInfo.dwType == RIM_TYPEHID;
        info.vendor_id = info.is_hid ? static_cast<std::uint16_t>(deviceInfo.hid.dwVendorId) : 0;
        info.product_id = info.is_hid ? static_cast<std::uint16_t>(deviceInfo.hid.dwProductId) : 0;
        return EntryResult::OK;
    }

private:
    // The queries give a negative count on failure.
    static bool Failed(UINT result) { return static_cast<int>(result) < 0; }

    std::unique_ptr<RAWINPUTDEVICELIST[]> list;
    std::size_t count = 0;
};

}  // namespace

std::unique_ptr<InputDeviceSource> MakePlatformInputDeviceSource(const std::string&) {
    return std::unique_ptr<InputDeviceSource>(new (std::nothrow) RawInputDeviceSource);
}

}  // namespace vexo::downloader
