#include "KeypadAccess.h"

#include <hidapi.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

constexpr unsigned short kKeypadVendorId = 0x2047;

bool LastOpenLackedPermission()
{
    const wchar_t* error = hid_error(nullptr);
    if (error == nullptr) return false;
    const std::string reason = std::strerror(EACCES);
    const std::wstring wideReason(reason.begin(), reason.end());
    return std::wcsstr(error, wideReason.c_str()) != nullptr;
}

}  // namespace

bool KeypadAttachedButNotPermitted(std::uint16_t productId)
{
    bool notPermitted = false;
    hid_device_info* devices = hid_enumerate(kKeypadVendorId, productId);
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

std::string KeypadAccessHint(std::uint16_t productId)
{
    char text[320];
    std::snprintf(text, sizeof text,
                  "The keypad (VID 2047 PID %x) is attached but this user may not open it: no read and write "
                  "permission on its hidraw device. Install 70-vexo-keypad.rules into /etc/udev/rules.d, run "
                  "'udevadm control --reload' and plug the keypad in again.",
                  static_cast<unsigned>(productId));
    return text;
}
