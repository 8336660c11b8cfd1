// Linux: an flock on the device node (hidraw's /dev/hidrawN, or whatever
// path hidapi's enumeration gave). flock locks belong to one open file
// description, so two connections in one process take turns as two
// processes do. The descriptor is opened for reading only and never read:
// hidraw queues at most 64 reports for it and drops the rest.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "KeypadTurn.h"

namespace vexo {

void KeypadTurn::Open(const std::string& devicePath) {
    Close();
    const int file = ::open(devicePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (file >= 0) lock = file;
}

void KeypadTurn::Close() {
    if (lock == kNone) return;
    ::close(static_cast<int>(lock));
    lock = kNone;
}

bool KeypadTurn::TryTake() {
    if (lock == kNone) return true;
    for (;;) {
        if (::flock(static_cast<int>(lock), LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EINTR) return errno != EWOULDBLOCK;
    }
}

void KeypadTurn::Give() {
    if (lock != kNone) ::flock(static_cast<int>(lock), LOCK_UN);
}

}  // namespace vexo
