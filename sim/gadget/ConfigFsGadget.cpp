#include "ConfigFsGadget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <thread>

namespace vexosim::gadget {

namespace fs = std::filesystem;

namespace {

constexpr const char* kKeypadFunction = "hid.keypad";
constexpr const char* kKeyboardFunction = "hid.keyboard";
constexpr const char* kConfig = "configs/c.1";

const char* FunctionName(HidFunction function) {
    return function == HidFunction::Keyboard ? kKeyboardFunction : kKeypadFunction;
}

std::string Hex4(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", value);
    return text;
}

std::string FirstController() {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/sys/class/udc", error)) names.push_back(entry.path().filename());
    if (names.empty()) throw std::runtime_error("no USB device controller in /sys/class/udc (is dummy_hcd loaded?)");
    std::sort(names.begin(), names.end());
    return names.front();
}

std::string ReadLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace

std::vector<std::uint8_t> ConfigFsGadget::ReportDescriptor() {
    return {
        0x06, 0x00, 0xFF,  // usage page (vendor 0xFF00)
        0x09, 0x01,        // usage 1
        0xA1, 0x01,        // collection (application)
        0x85, 0x3F,        //   report id 0x3F
        0x15, 0x00,        //   logical minimum 0
        0x26, 0xFF, 0x00,  //   logical maximum 255
        0x75, 0x08,        //   report size 8
        0x95, 0x3F,        //   report count 63
        0x09, 0x01,        //   usage 1
        0x81, 0x02,        //   input (data, variable, absolute)
        0x09, 0x01,        //   usage 1
        0x91, 0x02,        //   output (data, variable, absolute)
        0xC0,              // end collection
    };
}

// The standard boot keyboard report: modifiers, a reserved byte and six key
// codes in; five LEDs out.
std::vector<std::uint8_t> ConfigFsGadget::KeyboardReportDescriptor() {
    return {
        0x05, 0x01,  // usage page (generic desktop)
        0x09, 0x06,  // usage (keyboard)
        0xA1, 0x01,  // collection (application)
        0x05, 0x07,  //   usage page (key codes)
        0x19, 0xE0,  //   usage minimum 224
        0x29, 0xE7,  //   usage maximum 231
        0x15, 0x00,  //   logical minimum 0
        0x25, 0x01,  //   logical maximum 1
        0x75, 0x01,  //   report size 1
        0x95, 0x08,  //   report count 8
        0x81, 0x02,  //   input (data, variable, absolute): modifiers
        0x95, 0x01,  //   report count 1
        0x75, 0x08,  //   report size 8
        0x81, 0x01,  //   input (constant): reserved
        0x95, 0x05,  //   report count 5
        0x75, 0x01,  //   report size 1
        0x05, 0x08,  //   usage page (LEDs)
        0x19, 0x01,  //   usage minimum 1
        0x29, 0x05,  //   usage maximum 5
        0x91, 0x02,  //   output (data, variable, absolute): LEDs
        0x95, 0x01,  //   report count 1
        0x75, 0x03,  //   report size 3
        0x91, 0x01,  //   output (constant): padding
        0x95, 0x06,  //   report count 6
        0x75, 0x08,  //   report size 8
        0x15, 0x00,  //   logical minimum 0
        0x25, 0x65,  //   logical maximum 101
        0x05, 0x07,  //   usage page (key codes)
        0x19, 0x00,  //   usage minimum 0
        0x29, 0x65,  //   usage maximum 101
        0x81, 0x00,  //   input (data, array): keys
        0xC0,        // end collection
    };
}

ConfigFsGadget::ConfigFsGadget(const std::string& root, const std::string& name, const std::string& udc)
    : base(root + "/" + name), controller(udc.empty() ? FirstController() : udc) {
    if (!fs::is_directory(root))
        throw std::runtime_error(root + " is not there (is configfs mounted and libcomposite loaded?)");
    if (fs::exists(base)) throw std::runtime_error(base + " exists already: another gadget of that name runs");
    try {
        Make("");
        Write("bcdUSB", "0x0200");
        Write("bcdDevice", "0x0100");
        Make("strings/0x409");
        Make(kConfig);
        Make(std::string(kConfig) + "/strings/0x409");
        Write(std::string(kConfig) + "/strings/0x409/configuration", "keypad");
        Write(std::string(kConfig) + "/MaxPower", "100");
        MakeFunction(kKeypadFunction, "0", "64", ReportDescriptor());
    } catch (...) {
        Teardown();
        throw;
    }
}

ConfigFsGadget::~ConfigFsGadget() { Teardown(); }

void ConfigFsGadget::Teardown() {
    if (isBound) {
        try {
            Unbind();
        } catch (const std::exception& e) {
            std::cerr << "vexosim-gadget: " << e.what() << '\n';
        }
    }
    // configfs removes links with unlink and folders with rmdir, newest first.
    try {
        UnlinkFunctions();
    } catch (const std::exception& e) {
        std::cerr << "vexosim-gadget: " << e.what() << '\n';
    }
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        if (::rmdir(it->c_str()) != 0)
            std::cerr << "vexosim-gadget: cannot remove " << *it << ": " << std::strerror(errno) << '\n';
    }
    made.clear();
}

void ConfigFsGadget::MakeFunction(const char* function, const char* protocol, const char* reportLength,
                                  const std::vector<std::uint8_t>& descriptor) {
    const std::string folder = std::string("functions/") + function;
    Make(folder);
    Write(folder + "/protocol", protocol);
    Write(folder + "/subclass", protocol);  // the boot interface subclass goes with the boot protocol
    Write(folder + "/report_length", reportLength);
    Write(folder + "/report_desc", std::string(descriptor.begin(), descriptor.end()));
}

// While unbound: the functions in the configuration, in interface order.
void ConfigFsGadget::LinkFunctions(const std::vector<HidFunction>& functions) {
    if (functions == linkedAs) return;
    UnlinkFunctions();
    for (const HidFunction function : functions) {
        if (function == HidFunction::Keyboard && !keyboardMade) {
            MakeFunction(kKeyboardFunction, "1", "8", KeyboardReportDescriptor());
            keyboardMade = true;
        }
        const std::string link = base + "/" + kConfig + "/" + FunctionName(function);
        if (::symlink((base + "/functions/" + FunctionName(function)).c_str(), link.c_str()) != 0)
            throw std::runtime_error("cannot link the function into " + link + ": " + std::strerror(errno));
        linked.push_back(link);
        linkedAs.push_back(function);
    }
}

void ConfigFsGadget::UnlinkFunctions() {
    while (!linked.empty()) {
        if (::unlink(linked.back().c_str()) != 0)
            throw std::runtime_error("cannot remove " + linked.back() + ": " + std::strerror(errno));
        linked.pop_back();
        linkedAs.pop_back();
    }
}

void ConfigFsGadget::Make(const std::string& relative) {
    const std::string path = relative.empty() ? base : base + "/" + relative;
    if (::mkdir(path.c_str(), 0755) != 0) throw std::runtime_error("cannot make " + path + ": " + std::strerror(errno));
    made.push_back(path);
}

void ConfigFsGadget::Write(const std::string& relative, const std::string& text) {
    const std::string path = base + "/" + relative;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    // configfs takes an attribute in one write; an empty text is a newline.
    const std::string data = text.empty() ? std::string("\n") : text;
    const ssize_t n = ::write(fd, data.data(), data.size());
    const int error = errno;
    ::close(fd);
    if (n != static_cast<ssize_t>(data.size()))
        throw std::runtime_error("cannot write " + path + ": " + (n < 0 ? std::strerror(error) : "short write"));
}

std::string ConfigFsGadget::DeviceNode(const char* function) const {
    // "major:minor" of the function's character device; its node is named
    // in the device's uevent.
    const std::string dev = ReadLine(base + "/functions/" + function + "/dev");
    if (dev.empty()) return {};
    std::ifstream uevent("/sys/dev/char/" + dev + "/uevent");
    for (std::string line; std::getline(uevent, line);) {
        if (line.rfind("DEVNAME=", 0) == 0) return "/dev/" + line.substr(8);
    }
    return {};
}

Nodes ConfigFsGadget::Bind(const Identity& identity, int timeoutMs) {
    LinkFunctions(identity.functions);
    Write("idVendor", Hex4(identity.vendor_id));
    Write("idProduct", Hex4(identity.product_id));
    Write("strings/0x409/manufacturer", identity.manufacturer);
    Write("strings/0x409/product", identity.product);
    Write("strings/0x409/serialnumber", identity.serial);
    Write("UDC", controller);
    isBound = true;
    Nodes nodes{WaitForNode(kKeypadFunction, timeoutMs), ""};
    for (const HidFunction function : identity.functions)
        if (function == HidFunction::Keyboard) nodes.keyboard = WaitForNode(kKeyboardFunction, timeoutMs);
    return nodes;
}

std::string ConfigFsGadget::WaitForNode(const char* function, int timeoutMs) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const std::string node = DeviceNode(function);
        if (!node.empty()) {
            const int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
                return node;
            }
        }
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("the gadget's HID device node did not appear within " + std::to_string(timeoutMs) +
                                     " ms of binding to " + controller);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void ConfigFsGadget::Unbind() {
    isBound = false;
    Write("UDC", "");
}

}  // namespace vexosim::gadget
