// The few libudev calls that find a hidraw node's USB port, answered for the
// virtual keypads of VEXO_SIM_STATE and passed on to the real libudev for
// every other device. A keypad's hidraw node is named by its state file's
// file name (the part of its hidapi path after the last '/'); its USB
// parent is the usb_device of its port (StateList.h). As in libudev, the
// parent belongs to the child and goes with it. The devices of the monitor's
// events (UdevMonitor.cpp) are made here too.
#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#pragma GCC visibility push(default)
#include <libudev.h>
#pragma GCC visibility pop

#include "StateList.h"
#include "UdevDevices.h"

namespace {

struct VirtualUdevDevice {
    std::string sysname;
    std::unique_ptr<VirtualUdevDevice> parent;  // the node's usb_device; none for the usb_device
    int references = 1;
    bool isParent = false;
    std::string action;  // a monitor's event: "add" or "remove"; empty otherwise
};

std::mutex registryLock;
std::set<const void*> registry;  // the virtual devices handed out and not yet freed

VirtualUdevDevice* Virtual(const udev_device* device) {
    std::lock_guard<std::mutex> lock(registryLock);
    return registry.count(device) != 0 ? reinterpret_cast<VirtualUdevDevice*>(const_cast<udev_device*>(device))
                                       : nullptr;
}

udev_device* Handed(VirtualUdevDevice* device) {
    std::lock_guard<std::mutex> lock(registryLock);
    registry.insert(device);
    if (device->parent) registry.insert(device->parent.get());
    return reinterpret_cast<udev_device*>(device);
}

void Forget(VirtualUdevDevice* device) {
    std::lock_guard<std::mutex> lock(registryLock);
    registry.erase(device);
    if (device->parent) registry.erase(device->parent.get());
}

// A misuse that the real libudev punishes with freed memory.
[[noreturn]] void Misuse(const char* what) {
    std::fprintf(stderr, "libvexosim: %s\n", what);
    std::abort();
}

template <class Function>
Function* Real(const char* name) {
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

// The node fileName of the listed keypad on port, with its usb_device.
udev_device* HandNode(const std::string& fileName, const std::string& port, const std::string& action) {
    auto node = std::make_unique<VirtualUdevDevice>();
    node->sysname = fileName;
    node->action = action;
    node->parent = std::make_unique<VirtualUdevDevice>();
    node->parent->sysname = port;
    node->parent->isParent = true;
    return Handed(node.release());
}

}  // namespace

namespace vexosim {

udev_device* HandEventDevice(const std::string& fileName, const std::string& action) {
    const auto listed = ListedByFileName(fileName);
    return HandNode(fileName, listed ? listed->port : std::string(), action);
}

}  // namespace vexosim

extern "C" {

udev_device* udev_device_new_from_subsystem_sysname(udev* context, const char* subsystem, const char* sysname) {
    if (subsystem != nullptr && sysname != nullptr && std::strcmp(subsystem, "hidraw") == 0) {
        if (const auto listed = vexosim::ListedByFileName(sysname)) {
            if (!vexosim::OnTheBus(listed->path)) {
                errno = ENODEV;
                return nullptr;
            }
            return HandNode(sysname, listed->port, "");
        }
    }
    using Function = udev_device*(udev*, const char*, const char*);
    Function* real = Real<Function>("udev_device_new_from_subsystem_sysname");
    return real != nullptr ? real(context, subsystem, sysname) : nullptr;
}

udev_device* udev_device_get_parent_with_subsystem_devtype(udev_device* device, const char* subsystem,
                                                           const char* devtype) {
    if (VirtualUdevDevice* own = Virtual(device)) {
        const bool usbDevice = subsystem != nullptr && std::strcmp(subsystem, "usb") == 0 &&
                               (devtype == nullptr || std::strcmp(devtype, "usb_device") == 0);
        if (!usbDevice || !own->parent) return nullptr;
        return reinterpret_cast<udev_device*>(own->parent.get());
    }
    using Function = udev_device*(udev_device*, const char*, const char*);
    Function* real = Real<Function>("udev_device_get_parent_with_subsystem_devtype");
    return real != nullptr ? real(device, subsystem, devtype) : nullptr;
}

const char* udev_device_get_sysname(udev_device* device) {
    if (VirtualUdevDevice* own = Virtual(device)) return own->sysname.c_str();
    using Function = const char*(udev_device*);
    Function* real = Real<Function>("udev_device_get_sysname");
    return real != nullptr ? real(device) : nullptr;
}

const char* udev_device_get_action(udev_device* device) {
    if (VirtualUdevDevice* own = Virtual(device)) return own->action.empty() ? nullptr : own->action.c_str();
    using Function = const char*(udev_device*);
    Function* real = Real<Function>("udev_device_get_action");
    return real != nullptr ? real(device) : nullptr;
}

const char* udev_device_get_subsystem(udev_device* device) {
    if (VirtualUdevDevice* own = Virtual(device)) return own->isParent ? "usb" : "hidraw";
    using Function = const char*(udev_device*);
    Function* real = Real<Function>("udev_device_get_subsystem");
    return real != nullptr ? real(device) : nullptr;
}

udev_device* udev_device_ref(udev_device* device) {
    if (VirtualUdevDevice* own = Virtual(device)) {
        std::lock_guard<std::mutex> lock(registryLock);
        ++own->references;
        return device;
    }
    using Function = udev_device*(udev_device*);
    Function* real = Real<Function>("udev_device_ref");
    return real != nullptr ? real(device) : nullptr;
}

udev_device* udev_device_unref(udev_device* device) {
    if (VirtualUdevDevice* own = Virtual(device)) {
        {
            std::lock_guard<std::mutex> lock(registryLock);
            // A parent starts without a reference of the caller's.
            if (own->references <= (own->isParent ? 1 : 0)) Misuse("udev_device_unref of a device not referenced");
            if (--own->references > 0) return nullptr;
        }
        Forget(own);
        delete own;
        return nullptr;
    }
    using Function = udev_device*(udev_device*);
    Function* real = Real<Function>("udev_device_unref");
    return real != nullptr ? real(device) : nullptr;
}

}  // extern "C"
