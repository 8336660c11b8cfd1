// Linux: libudev's monitor of the "udev" events (those after udev's rules,
// so that the node's permissions are set) for the hidraw subsystem, waited
// on with poll.
#include <libudev.h>
#include <poll.h>

#include "KeypadArrivals.h"

namespace vexo::downloader {

struct KeypadArrivals::Platform {
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;  // null when it could not be had
};

KeypadArrivals::KeypadArrivals() : platform(std::make_unique<Platform>()) {
    platform->context = udev_new();
    if (platform->context == nullptr) return;
    platform->monitor = udev_monitor_new_from_netlink(platform->context, "udev");
    if (platform->monitor == nullptr) return;
    if (udev_monitor_filter_add_match_subsystem_devtype(platform->monitor, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(platform->monitor) < 0) {
        udev_monitor_unref(platform->monitor);
        platform->monitor = nullptr;
    }
}

KeypadArrivals::~KeypadArrivals() {
    if (platform->monitor != nullptr) udev_monitor_unref(platform->monitor);
    if (platform->context != nullptr) udev_unref(platform->context);
}

void KeypadArrivals::Wait(std::chrono::milliseconds timeout) {
    pollfd event{platform->monitor != nullptr ? udev_monitor_get_fd(platform->monitor) : -1, POLLIN, 0};
    if (::poll(&event, 1, static_cast<int>(timeout.count())) <= 0 || platform->monitor == nullptr) return;
    // Every event waiting: one look at the list follows for all of them.
    while (udev_device* device = udev_monitor_receive_device(platform->monitor)) udev_device_unref(device);
}

}  // namespace vexo::downloader
