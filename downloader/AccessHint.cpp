#include "AccessHint.h"

#include <hidapi.h>

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <string>

#include "DeviceProbe.h"
#include "Output.h"

namespace {

bool hintGiven = false;

bool LastOpenLackedPermission()
{
    const wchar_t* error = hid_error(nullptr);
    if (error == nullptr) return false;
    const std::string reason = std::strerror(EACCES);
    const std::wstring wideReason(reason.begin(), reason.end());
    return std::wcsstr(error, wideReason.c_str()) != nullptr;
}

bool AttachedButNotPermitted(std::uint16_t productId)
{
    bool notPermitted = false;
    hid_device_info* devices = hid_enumerate(static_cast<unsigned short>(kVendorId), productId);
    for (hid_device_info* d = devices; d != nullptr && !notPermitted; d = d->next) {
        if (hid_device* opened = hid_open_path(d->path)) {
            hid_close(opened);
            continue;
        }
        notPermitted = LastOpenLackedPermission();
    }
    hid_free_enumeration(devices);
    return notPermitted;
}

}  // namespace

void HintIfKeypadNotPermitted(std::uint16_t productId)
{
    if (hintGiven || !AttachedButNotPermitted(productId)) return;
    hintGiven = true;
    Print("The keypad (VID 2047 PID %x) is attached but this user may not open it: no read and write permission on "
          "its hidraw device. Install 70-vexo-keypad.rules into /etc/udev/rules.d, run 'udevadm control --reload' "
          "and plug the keypad in again.\r\n",
          static_cast<unsigned>(productId));
}
