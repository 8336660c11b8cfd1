// A USB HID gadget made through configfs (drivers/usb/gadget/configfs):
// one configuration with one HID function whose reports are 64 bytes, report
// id 0x3F first, 63-byte input and output reports on the vendor usage page
// 0xFF00, usage 1. The device side of the function is a /dev/hidgN node,
// there while the gadget is bound to its USB device controller.
//
// Errors throw std::runtime_error naming the configfs file and the reason.
// One thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexosim::gadget {

struct Identity {
    std::uint16_t vendor_id = 0;
    std::uint16_t product_id = 0;
    std::string manufacturer;
    std::string product;
    std::string serial;  // empty: no serial number string
};

class ConfigFsGadget {
public:
    // Creates the gadget root/name (root: configfs' usb_gadget folder), to be
    // bound to the device controller udc (empty: the first in
    // /sys/class/udc). Throws when a gadget of that name is there already.
    ConfigFsGadget(const std::string& root, const std::string& name, const std::string& udc);
    // Unbinds and removes every folder it made; reports on standard error
    // what it could not remove.
    ~ConfigFsGadget();
    ConfigFsGadget(const ConfigFsGadget&) = delete;
    ConfigFsGadget& operator=(const ConfigFsGadget&) = delete;

    // Sets the identity and binds to the controller: the host sees the device
    // arrive. Returns the path of the function's device node once it can be
    // opened (waits for it at most timeoutMs).
    std::string Bind(const Identity& identity, int timeoutMs);
    // Leaves the bus: the host sees the device go.
    void Unbind();
    bool bound() const { return isBound; }
    const std::string& udc() const { return controller; }

    // The report descriptor the function carries.
    static std::vector<std::uint8_t> ReportDescriptor();

private:
    void Teardown();
    void Make(const std::string& relative);
    void Write(const std::string& relative, const std::string& text);
    std::string DeviceNode() const;

    std::string base;               // the gadget's folder
    std::string controller;         // the UDC it binds to
    std::vector<std::string> made;  // folders and links, in the order made
    bool isBound = false;
};

}  // namespace vexosim::gadget
