/*
 * Finds out whether an attached keypad is closed to this user, and words the advice for it. The
 * check and the text are separate calls without shared state: nothing is printed here, and the
 * caller decides whether and how often the hint is shown.
 */
#include "KeypadAccess.h"

#include <fcntl.h>
#include <hidapi.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

constexpr unsigned short kKeypadVendorId = 0x2047;

// Asks the kernel about the node itself (its mode, ACLs and security
// modules), not the wording of hidapi's error text.
bool MayNotOpen(const char* path)
{
    const int node = open(path, O_RDWR | O_CLOEXEC);
    if (node >= 0) {
        close(node);
        return false;
    }
    return errno == EACCES || errno == EPERM;
}

}  // namespace

bool KeypadAttachedButNotPermitted(std::uint16_t productId)
{
    bool notPermitted = false;
    hid_device_info* devices = hid_enumerate(kKeypadVendorId, productId);
    for (hid_device_info* d = devices; d != nullptr && !notPermitted; d = d->next) notPermitted = MayNotOpen(d->path);
    // Freed only after the loop, because d->path points into this list.
    hid_free_enumeration(devices);
    return notPermitted;
}

std::string KeypadAccessHint(std::uint16_t productId)
{
    // Holds the whole text with a four-digit product identifier; snprintf would cut a longer one.
    // The text has no line end.
    char text[320];
    std::snprintf(text, sizeof text,
                  "The keypad (VID 2047 PID %x) is attached but this user may not open it: no read and write "
                  "permission on its hidraw device. Install 70-vexo-keypad.rules into /etc/udev/rules.d, run "
                  "'udevadm control --reload' and plug the keypad in again.",
                  static_cast<unsigned>(productId));
    return text;
}
