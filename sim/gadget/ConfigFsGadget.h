// A USB HID gadget made through configfs (drivers/usb/gadget/configfs):
// one configuration with the keypad's HID function, whose reports are 64
// bytes, report id 0x3F first, 63-byte input and output reports on the
// vendor usage page 0xFF00, usage 1, and, for a composite keypad, a boot
// keyboard function beside it (8-byte reports), before or after it: the
// interfaces are numbered in the order the functions are linked into the
// configuration. The device side of each function is a /dev/hidgN node,
// there while the gadget is bound to its USB device controller.
//
// Errors throw std::runtime_error naming the configfs file and the reason.
// One thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/UsbIdentity.h"

namespace vexosim::gadget {

struct Identity {
    std::uint16_t vendor_id = 0;
    std::uint16_t product_id = 0;
    std::string manufacturer;
    std::string product;
    std::string serial;                  // empty: no serial number string
    std::vector<HidFunction> functions;  // in interface order
};

// The device nodes of a bound gadget; keyboard is empty without one.
struct Nodes {
    std::string keypad;
    std::string keyboard;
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

    // Sets the identity and the functions and binds to the controller: the
    // host sees the device arrive. Returns the paths of the functions' device
    // nodes once they can be opened (waits for them at most timeoutMs).
    Nodes Bind(const Identity& identity, int timeoutMs);
    // Leaves the bus: the host sees the device go.
    void Unbind();
    bool bound() const { return isBound; }
    const std::string& udc() const { return controller; }

    // The report descriptors the functions carry.
    static std::vector<std::uint8_t> ReportDescriptor();
    static std::vector<std::uint8_t> KeyboardReportDescriptor();

private:
    void Teardown();
    void Make(const std::string& relative);
    void MakeFunction(const char* function, const char* protocol, const char* reportLength,
                      const std::vector<std::uint8_t>& descriptor);
    void Write(const std::string& relative, const std::string& text);
    void LinkFunctions(const std::vector<HidFunction>& functions);
    void UnlinkFunctions();
    std::string DeviceNode(const char* function) const;
    std::string WaitForNode(const char* function, int timeoutMs) const;

    std::string base;                   // the gadget's folder
    std::string controller;             // the UDC it binds to
    std::vector<std::string> made;      // folders, in the order made
    std::vector<std::string> linked;    // the functions' links in the configuration, in order
    std::vector<HidFunction> linkedAs;  // what they are
    // The keyboard function is made when a layout first links it: each HID
    // function takes one of the few device minors of the kernel's usb_f_hid
    // (four in Debian's), which four keypads at once need for themselves.
    bool keyboardMade = false;
    bool isBound = false;
};

}  // namespace vexosim::gadget
