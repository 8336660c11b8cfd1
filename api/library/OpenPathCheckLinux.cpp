// Linux: hidapi 0.13.1's hidraw backend opens any path it is given and then
// reads the device's description through udev as if it were a hidraw node;
// for anything else that reading fails on a null pointer. Only hidraw
// character devices are let through; a path that does not exist is left to
// hidapi, which reports the failed open.
#include <libudev.h>
#include <sys/stat.h>

#include <cstring>

#include "OpenPathCheck.h"

namespace vexo {

namespace {

// The path's bytes as wide text, those outside ASCII as '?'.
std::wstring Widened(const char* text) {
    std::wstring wide;
    for (const char* c = text; *c != '\0'; ++c) wide += static_cast<unsigned char>(*c) < 0x80 ? wchar_t(*c) : L'?';
    return wide;
}

bool IsHidrawNode(dev_t node) {
    udev* context = udev_new();
    if (context == nullptr) return false;
    udev_device* device = udev_device_new_from_devnum(context, 'c', node);
    const char* subsystem = device != nullptr ? udev_device_get_subsystem(device) : nullptr;
    const bool hidraw = subsystem != nullptr && std::strcmp(subsystem, "hidraw") == 0;
    if (device != nullptr) udev_device_unref(device);
    udev_unref(context);
    return hidraw;
}

}  // namespace

std::wstring OpenPathRefusal(const char* path) {
    if (path == nullptr) return L"hid_open_path: no path given";
    struct stat status{};
    if (stat(path, &status) != 0) return L"";
    if (S_ISCHR(status.st_mode) && IsHidrawNode(status.st_rdev)) return L"";
    return L"hid_open_path: " + Widened(path) + L" is not a hidraw device";
}

}  // namespace vexo
