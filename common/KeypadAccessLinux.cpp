#include "KeypadAccess.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "facts/DeviceFacts.h"
#include "device/HidPaths.h"

namespace vexo {

namespace {

// Asks the kernel about the node itself (its mode, ACLs and security
// modules), not the wording of hidapi's error text.
bool MayNotOpen(const std::string& path) {
    // Read and write together, so a node that grants only reading counts as refused.
    const int node = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (node >= 0) {
        close(node);
        return false;
    }
    // Other errors, such as ENOENT after an unplug, are not about permission and give false.
    return errno == EACCES || errno == EPERM;
}

}  // namespace

bool KeypadAttachedButNotPermitted(std::uint16_t productId) {
    const std::vector<std::string> paths = vexo::KeypadPaths(vexo::kVendorId, productId);
    // One refused keypad is enough, even if another opens; no paths gives false.
    return std::any_of(paths.begin(), paths.end(), MayNotOpen);
}

std::string KeypadAccessHint(std::uint16_t productId) {
    char text[400];
    // %x drops leading zeros: 0x09BF prints as 9bf.
    std::snprintf(text, sizeof text,
                  "The keypad (VID 2047 PID %x) is attached but this user may not open it: no read and write "
                  "permission on its hidraw device. The udev rule 70-vexo-keypad.rules grants it: installed under "
                  "/usr or /usr/local, it is read where it lies; else copy it into /etc/udev/rules.d. Then run "
                  "'udevadm control --reload' and plug the keypad in again.",
                  static_cast<unsigned>(productId));
    return text;
}

}  // namespace vexo
