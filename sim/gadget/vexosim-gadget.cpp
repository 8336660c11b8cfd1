// vexosim-gadget: serves the virtual keypad of a device state file as a USB
// HID gadget, so that a Linux host (its USB stack, hidraw, hidapi) meets it
// as it would meet the keypad: the front end of the keypad model for the
// kernel tests, beside libvexosim.so's hidapi interface.
//
// usage: vexosim-gadget STATE [--udc NAME] [--name NAME] [--configfs DIR] [--trace]
//
// The program makes a gadget in configfs (default /sys/kernel/config/
// usb_gadget, name "vexosim-keypad") and follows the device's bus state in
// the state file: while the device is present it is bound to the USB device
// controller (default: the first in /sys/class/udc) under the product id and
// strings of the mode the chip runs, and unbound while it is away. So the
// model's re-enumerations become unbind, new identity, bind; its
// disappearances and vexosim-ctl's unplug an unbind; vexosim-ctl's plug a
// bind. Output reports that the host writes are read from the function's
// /dev/hidgN node (shorter ones padded with zeros) and given to the model
// as the hidapi front end gives them; the model's input reports are written
// there in order, each when the previous one has gone to the host. A
// composite keypad (vexosim-ctl interfaces) has a boot keyboard function
// beside it while it runs its application, linked before or after it as
// its layout says; the keyboard types nothing and what the host writes to
// it is dropped. A device leaving after an answer leaves a while after it
// was ready (the model's rule, the same over libvexosim.so): hidraw hands it
// to every open node meanwhile, and a node whose device has gone gives no
// more reports.
//
// The host-side faults (fail-write, fail-open, no-strings, count-without-id)
// belong to the hidapi front end and do not fire here; the rest act as
// there. The state file is the same as for libvexosim.so: vexosim-ctl
// drives and inspects it while the program runs, and the bus timing of its
// profile applies.
//
// It runs until SIGTERM, SIGINT or SIGHUP, then unbinds and removes its
// gadget. Exit code 0 then; 1, with the reason on standard error, when the
// gadget cannot be made or served (whatever it made is removed); 2 for a
// bad command line. Standard error also notes each bind and unbind, and
// with --trace the first bytes of every report in either direction.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "sim/Chip.h"
#include "ConfigFsGadget.h"
#include "sim/StateFile.h"
#include "sim/Timing.h"
#include "sim/UsbIdentity.h"
#include "sim/VexoSim.h"
#include "sim/VirtualBus.h"

namespace {

using vexosim::Chip;
using vexosim::MonotonicNs;
using vexosim::StateFile;
using vexosim::VirtualBus;
using vexosim::gadget::ConfigFsGadget;
using vexosim::gadget::Identity;

constexpr const char* kUsage = "usage: vexosim-gadget STATE [--udc NAME] [--name NAME] [--configfs DIR] [--trace]\n";
constexpr int kIdlePollMs = 2;          // notices vexosim-ctl's changes within this
constexpr int kNodeTimeoutMs = 10'000;  // for the device node after a bind

volatile std::sig_atomic_t stopSignal = 0;

void OnSignal(int signal) { stopSignal = signal; }

Identity IdentityOf(vexosim::StateImage& image, Chip& chip, std::uint16_t productId) {
    vexosim::UsbStrings strings = vexosim::UsbStringsOf(chip, image.identity, productId);
    return {vexosim::kVendorId,
            productId,
            std::move(strings.manufacturer),
            std::move(strings.product),
            std::move(strings.serial),
            vexosim::HidFunctionsOf(image.identity, productId)};
}

bool trace = false;

void Trace(const char* direction, const std::uint8_t* bytes, std::size_t length) {
    if (!trace) return;
    char text[8];
    std::string line = std::string("vexosim-gadget: ") + direction + " " + std::to_string(length) + ":";
    for (std::size_t i = 0; i < std::min<std::size_t>(length, 12); ++i) {
        std::snprintf(text, sizeof text, " %02x", bytes[i]);
        line += text;
    }
    std::cerr << line << std::endl;
}

std::string Hex4(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value);
    return text;
}

// The keypad on the bus: the gadget bound while the device is present, and
// the reports between the device node and the model.
class Server {
public:
    Server(std::shared_ptr<StateFile> stateFile, ConfigFsGadget& usb) : file(std::move(stateFile)), gadget(usb) {}
    ~Server() { CloseNode(); }

    // One turn: brings the gadget in line with the bus, moves the reports
    // that can move, and waits until something may have changed.
    void Turn() {
        std::optional<Identity> bindAs;
        bool unbind = false;
        int waitMs = kIdlePollMs;
        {
            StateFile::Lock lock(*file);
            const std::int64_t now = MonotonicNs();
            Chip chip(lock.image());
            VirtualBus bus(lock.image(), now);
            if (gadget.bound() && !bus.Reaches(generation)) {
                unbind = true;
            } else if (!gadget.bound() && bus.present()) {
                bindAs = IdentityOf(lock.image(), chip, bus.product_id());
                generation = bus.generation();
                nextSeq = bus.next_seq();
                inFlight = false;
            } else if (gadget.bound()) {
                waitMs = MoveReports(lock.image(), chip, bus, now);
                unbind = !bus.Reaches(generation);
            }
        }
        if (unbind) {
            CloseNode();
            gadget.Unbind();
            std::cerr << "vexosim-gadget: unbound" << std::endl;
            return;
        }
        if (bindAs) {
            const vexosim::gadget::Nodes nodes = gadget.Bind(*bindAs, kNodeTimeoutMs);
            fd = OpenNode(nodes.keypad);
            if (!nodes.keyboard.empty()) keyboardFd = OpenNode(nodes.keyboard);
            std::cerr << "vexosim-gadget: bound to " << gadget.udc() << " as " << Hex4(bindAs->vendor_id) << ':'
                      << Hex4(bindAs->product_id) << " (" << nodes.keypad
                      << (nodes.keyboard.empty() ? "" : ", keyboard " + nodes.keyboard) << ")" << std::endl;
            return;
        }
        Wait(waitMs);
    }

private:
    static int OpenNode(const std::string& node) {
        const int opened = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (opened < 0) throw std::runtime_error("cannot open " + node + ": " + std::strerror(errno));
        return opened;
    }

    // Whether a failed read or write of the device node only means "not
    // now": no report waiting or no room (EAGAIN), or, from Linux 6.12's
    // f_hid, a function that the host has not enabled yet since the gadget
    // was bound (ESHUTDOWN; 6.1 says EAGAIN then).
    static bool NotNow(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == ESHUTDOWN; }

    // The keyboard types nothing; what the host writes to it (its LEDs, or
    // anything else) is taken and dropped, so that the host's writes end.
    void DropKeyboardOutput() const {
        if (keyboardFd < 0) return;
        std::uint8_t buffer[vexosim::kReportSize];
        while (::read(keyboardFd, buffer, sizeof buffer) > 0) {
        }
    }

    // Under the state file's lock. Returns how long to wait at most.
    int MoveReports(vexosim::StateImage& image, Chip& chip, VirtualBus& bus, std::int64_t now) {
        std::int64_t wakeAt = now + kIdlePollMs * 1'000'000LL;
        DropKeyboardOutput();
        // The input report written last has gone to the host once the
        // function takes another write.
        if (inFlight && Ready(POLLOUT)) inFlight = false;
        // While the chip is busy it takes no output report; the host's
        // writes wait in the function's queue meanwhile.
        if (image.bus.next_out_ns <= now) {
            std::uint8_t buffer[vexosim::kReportSize * 2];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                Trace("out", buffer, static_cast<std::size_t>(n));
                vexosim::Report report{};
                std::memcpy(report.data(), buffer, std::min<std::size_t>(static_cast<std::size_t>(n), report.size()));
                bus.Deliver(chip, report, bus.ReserveOutSlot());
                if (!bus.Reaches(generation)) return 0;
                wakeAt = now;  // more may be waiting
            } else if (n < 0 && !NotNow(errno)) {
                throw std::runtime_error(std::string("reading the gadget's device node: ") + std::strerror(errno));
            }
        } else {
            wakeAt = std::min(wakeAt, image.bus.next_out_ns);
            watchInput = false;
        }
        if (!inFlight) {
            std::uint64_t seq = nextSeq;
            const vexosim::InReport* next = bus.Next(seq);
            nextSeq = seq;
            if (next != nullptr && next->ready_ns <= now) {
                const ssize_t n = ::write(fd, next->bytes, vexosim::kReportSize);
                if (n == static_cast<ssize_t>(vexosim::kReportSize)) {
                    Trace("in", next->bytes, vexosim::kReportSize);
                    inFlight = true;
                    nextSeq = seq + 1;
                } else if (n < 0 && !NotNow(errno)) {
                    throw std::runtime_error(std::string("writing the gadget's device node: ") + std::strerror(errno));
                }
            } else if (next != nullptr) {
                wakeAt = std::min(wakeAt, next->ready_ns);
            }
        }
        const std::int64_t ms = (wakeAt - now + 999'999) / 1'000'000;
        return static_cast<int>(std::clamp<std::int64_t>(ms, 0, kIdlePollMs));
    }

    bool Ready(short events) const {
        pollfd p{fd, events, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & events) != 0;
    }

    void Wait(int ms) {
        if (fd < 0 || ms == 0) {
            if (ms > 0) ::poll(nullptr, 0, ms);
            watchInput = true;
            return;
        }
        pollfd p{fd, static_cast<short>((watchInput ? POLLIN : 0) | (inFlight ? POLLOUT : 0)), 0};
        ::poll(&p, 1, ms);
        watchInput = true;
    }

    void CloseNode() {
        if (fd >= 0) ::close(fd);
        if (keyboardFd >= 0) ::close(keyboardFd);
        fd = -1;
        keyboardFd = -1;
        inFlight = false;
    }

    std::shared_ptr<StateFile> file;
    ConfigFsGadget& gadget;
    int fd = -1;                   // the keypad function's device node while bound
    int keyboardFd = -1;           // the keyboard function's, for a composite keypad
    std::uint32_t generation = 0;  // the bus generation the gadget is bound for
    std::uint64_t nextSeq = 0;     // next input report to write
    bool inFlight = false;         // an input report written, not yet taken by the host
    bool watchInput = true;        // false while the chip is busy
};

}  // namespace

int main(int argc, char** argv) {
    std::string state;
    std::string udc;
    std::string name = "vexosim-keypad";
    std::string configfs = "/sys/kernel/config/usb_gadget";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        bool ok = true;
        if (arg == "--udc") {
            ok = value(udc);
        } else if (arg == "--name") {
            ok = value(name);
        } else if (arg == "--configfs") {
            ok = value(configfs);
        } else if (arg == "--trace") {
            trace = true;
        } else if (arg == "-h" || arg == "--help") {
            std::cout << kUsage;
            return 0;
        } else if (state.empty() && !arg.empty() && arg[0] != '-') {
            state = arg;
        } else {
            ok = false;
        }
        if (!ok) {
            std::cerr << "vexosim-gadget: bad argument \"" << arg << "\"\n" << kUsage;
            return 2;
        }
    }
    if (state.empty()) {
        std::cerr << "vexosim-gadget: no state file\n" << kUsage;
        return 2;
    }

    struct sigaction action{};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    try {
        std::shared_ptr<StateFile> file = StateFile::Open(state);
        // The server closes the device node before the gadget unbinds.
        ConfigFsGadget gadget(configfs, name, udc);
        Server server(file, gadget);
        while (stopSignal == 0) server.Turn();
    } catch (const std::exception& e) {
        std::cerr << "vexosim-gadget: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
