// Linux: the port is the name of the hidraw node's usb_device parent, which
// for a device on a port is BUS-PORT[.PORT...]. A root hub's name (usbN) is
// no port: a node being torn down or set up was seen to give it for a moment,
// and then the port is not known yet.
#include <libudev.h>

#include <string_view>

#include "UsbPort.h"

namespace vexo {

std::string UsbPortOf(const std::string& hidPath) {
    const std::string node = hidPath.substr(hidPath.find_last_of('/') + 1);
    udev* context = udev_new();
    if (context == nullptr) return {};
    std::string port;
    if (udev_device* hidraw = udev_device_new_from_subsystem_sysname(context, "hidraw", node.c_str())) {
        udev_device* usb = udev_device_get_parent_with_subsystem_devtype(hidraw, "usb", "usb_device");
        const char* name = usb != nullptr ? udev_device_get_sysname(usb) : nullptr;
        if (name != nullptr && std::string_view(name).find('-') != std::string_view::npos) port = name;
        udev_device_unref(hidraw);
    }
    udev_unref(context);
    return port;
}

}  // namespace vexo
