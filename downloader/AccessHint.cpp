/*
 * Explains, at most once per run, why an attached keypad cannot be opened. The nodes hidapi lists
 * for the product are opened one after another until one is refused for lack of permission, and
 * that refusal leads to the message. The flag hintGiven is shared by all calls and keeps later
 * ones silent.
 */
#include "AccessHint.h"

#include <fcntl.h>
#include <hidapi.h>
#include <unistd.h>

#include <cerrno>

#include "DeviceProbe.h"
#include "Output.h"

namespace {

bool hintGiven = false;

// Asks the kernel about the node itself (its mode, ACLs and security
// modules), not the wording of hidapi's error text.
bool MayNotOpen(const char* path)
{
    const int node = open(path, O_RDWR | O_CLOEXEC);
    if (node >= 0) {
        close(node);
        return false;
    }
    // Other errors give false: a node that has vanished (ENOENT) is no matter of permissions.
    return errno == EACCES || errno == EPERM;
}

bool AttachedButNotPermitted(std::uint16_t productId)
{
    bool notPermitted = false;
    hid_device_info* devices = hid_enumerate(static_cast<unsigned short>(kVendorId), productId);
    for (hid_device_info* d = devices; d != nullptr && !notPermitted; d = d->next) notPermitted = MayNotOpen(d->path);
    hid_free_enumeration(devices);
    return notPermitted;
}

}  // namespace

void HintIfKeypadNotPermitted(std::uint16_t productId)
{
    // The flag is set only with the message, so a call that finds nothing refused leaves the hint
    // open for a later one.
    if (hintGiven || !AttachedButNotPermitted(productId)) return;
    hintGiven = true;
    Print("The keypad (VID 2047 PID %x) is attached but this user may not open it: no read and write permission on "
          "its hidraw device. Install 70-vexo-keypad.rules into /etc/udev/rules.d, run 'udevadm control --reload' "
          "and plug the keypad in again.\r\n",
          static_cast<unsigned>(productId));
}
