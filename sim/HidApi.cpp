// hidapi's C interface over the virtual keypads named by VEXO_SIM_STATE,
// behaving as hidapi 0.13's hidraw backend does towards its caller.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <atomic>

#pragma GCC visibility push(default)
#include <hidapi.h>
#pragma GCC visibility pop

#include "Chip.h"
#include "StateFile.h"
#include "StateFileSystem.h"
#include "StateList.h"
#include "Timing.h"
#include "UsbIdentity.h"
#include "VexoSim.h"
#include "VirtualBus.h"

using vexosim::Chip;
using vexosim::Fault;
using vexosim::MonotonicNs;
using vexosim::StateFile;
using vexosim::StateImage;
using vexosim::VirtualBus;

struct hid_device_ {
    std::shared_ptr<StateFile> file;
    std::string path;
    std::uint32_t generation = 0;  // the bus generation the handle was opened in
    std::uint64_t nextSeq = 0;     // the bus's next input report not yet come to this handle; under the file's lock
    std::deque<vexosim::Report> buffered;  // come, not yet read: hidraw's per-handle buffer
    std::atomic<bool> nonblocking{false};
    bool noStrings = false;
    bool countWithoutId = false;
    bool keyboard = false;  // the boot keyboard interface: takes writes, gives nothing
    std::wstring manufacturer;
    std::wstring product;
    std::wstring serial;
    hid_device_info info{};  // points into the members above

    std::mutex errorMutex;
    std::wstring error;  // empty: the last call succeeded
};

namespace {

constexpr std::int64_t kPollNs = 2'000'000;  // notices other processes' changes within this
constexpr const wchar_t* kSuccess = L"Success";
constexpr std::size_t kHidrawMaxWrite = 16384;  // the kernel's HID_MAX_BUFFER_SIZE
// hidraw's per-handle ring of HIDRAW_BUFFER_SIZE (64) entries, one kept free.
constexpr std::size_t kHidrawBufferedReports = 63;

// hidapi's error string for calls without a handle is one for the whole
// process: every thread sees the last one recorded by any thread. The
// library's exported hid_* serialise those calls and hand each thread a copy
// of the text, so this library, which takes their place, does the same.
std::mutex globalErrorLock;
std::wstring globalError;  // empty: the last call succeeded

std::wstring Widen(const std::string& text) {
    std::wstring wide;
    for (unsigned char c : text) wide.push_back(static_cast<wchar_t>(c));
    return wide;
}

void SetGlobalError(const std::string& text) {
    std::lock_guard<std::mutex> lock(globalErrorLock);
    globalError = Widen(text);
}

void ClearGlobalError() {
    std::lock_guard<std::mutex> lock(globalErrorLock);
    globalError.clear();
}

void SetError(hid_device* dev, const std::string& text) {
    std::lock_guard<std::mutex> lock(dev->errorMutex);
    dev->error = Widen(text);
}

void ClearError(hid_device* dev) {
    std::lock_guard<std::mutex> lock(dev->errorMutex);
    dev->error.clear();
}

struct Identity {
    std::uint16_t productId;
    std::wstring manufacturer;
    std::wstring product;
    std::wstring serial;
    std::vector<vexosim::HidFunction> interfaces;  // in interface order
};

Identity IdentityOf(vexosim::StateImage& image, Chip& chip, std::uint16_t productId) {
    const vexosim::UsbStrings strings = vexosim::UsbStringsOf(chip, image.identity, productId);
    return {productId, Widen(strings.manufacturer), Widen(strings.product), Widen(strings.serial),
            vexosim::HidFunctionsOf(image.identity, productId)};
}

// Where an interface's path leads: the state file, and which interface.
struct InterfacePath {
    std::string stateFile;
    vexosim::HidFunction function;
};

InterfacePath ParseInterfacePath(const std::string& path) {
    const std::string suffix = vexosim::kKeyboardPathSuffix;
    if (path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
        return {path.substr(0, path.size() - suffix.size()), vexosim::HidFunction::Keyboard};
    return {path, vexosim::HidFunction::Vendor};
}

std::string InterfacePathOf(const std::string& stateFile, vexosim::HidFunction function) {
    return function == vexosim::HidFunction::Keyboard ? stateFile + vexosim::kKeyboardPathSuffix : stateFile;
}

// The device as it enumerates from an image: nullopt while it is away.
std::optional<Identity> IdentityNow(StateImage& image) {
    Chip chip(image);
    VirtualBus bus(image, MonotonicNs());
    if (!bus.present()) return std::nullopt;
    return IdentityOf(image, chip, bus.product_id());
}

// The device in a state file as it enumerates now; nullopt while it is away
// or when the file cannot be used (the global error then says why). A node
// that this user may not open is still listed, from a copy of its image.
std::optional<Identity> Probe(const std::string& path) {
    try {
        if (!vexosim::system::MayOpen(path)) return IdentityNow(*StateFile::ReadCopy(path));
        std::shared_ptr<StateFile> file = StateFile::Open(path);
        StateFile::Lock lock(*file);
        return IdentityNow(lock.image());
    } catch (const std::exception& e) {
        SetGlobalError(e.what());
        return std::nullopt;
    }
}

// As hidapi's hidraw backend fills an entry: usage page and usage from the
// node's report descriptor, the interface number from the USB interface.
void FillInfo(hid_device_info& info, char* path, const Identity& id, std::size_t interface, wchar_t* serial,
              wchar_t* manufacturer, wchar_t* product) {
    const bool keyboard = id.interfaces[interface] == vexosim::HidFunction::Keyboard;
    info.path = path;
    info.vendor_id = vexosim::kVendorId;
    info.product_id = id.productId;
    info.serial_number = serial;
    info.release_number = 0x0100;
    info.manufacturer_string = manufacturer;
    info.product_string = product;
    info.usage_page = keyboard ? 0x0001 : 0xFF00;
    info.usage = keyboard ? 0x0006 : 0x0001;
    info.interface_number = static_cast<int>(interface);
    info.next = nullptr;
    info.bus_type = HID_API_BUS_USB;
}

void FreeInfo(hid_device_info* info) {
    std::free(info->path);
    std::free(info->serial_number);
    std::free(info->manufacturer_string);
    std::free(info->product_string);
    std::free(info);
}

hid_device_info* NewInfo(const std::string& stateFile, const Identity& id, std::size_t interface) {
    auto* info = static_cast<hid_device_info*>(std::calloc(1, sizeof(hid_device_info)));
    if (info == nullptr) return nullptr;
    const std::string path = InterfacePathOf(stateFile, id.interfaces[interface]);
    FillInfo(*info, strdup(path.c_str()), id, interface, wcsdup(id.serial.c_str()), wcsdup(id.manufacturer.c_str()),
             wcsdup(id.product.c_str()));
    if (!info->path || !info->serial_number || !info->manufacturer_string || !info->product_string) {
        FreeInfo(info);
        return nullptr;
    }
    return info;
}

int CopyString(hid_device* dev, const std::wstring& text, wchar_t* out, std::size_t maxlen, bool mayFail,
               const char* function) {
    if (dev == nullptr) {
        SetGlobalError(std::string(function) + ": no device handle");
        return -1;
    }
    if (out == nullptr || maxlen == 0) {
        SetError(dev, "Zero buffer/length");
        return -1;
    }
    if (mayFail && dev->noStrings) {
        SetError(dev, std::string(function) + ": the device did not return its string descriptor");
        return -1;
    }
    std::wcsncpy(out, text.c_str(), maxlen);
    out[maxlen - 1] = L'\0';
    ClearError(dev);
    return 0;
}

// As hidraw hands each input report to every open handle when the host's
// stack takes it: the reports ready by now come into the handle's buffer,
// and one that finds the buffer full is dropped for this handle. Returns the
// next report not yet ready, or nullptr. Exact while the bus's queue still
// holds every report since the handle's last call.
const vexosim::InReport* TakeArrivedReports(hid_device* dev, const VirtualBus& bus, std::int64_t now) {
    for (;;) {
        std::uint64_t seq = dev->nextSeq;
        const vexosim::InReport* next = bus.Next(seq);
        dev->nextSeq = seq;
        if (next == nullptr || next->ready_ns > now) return next;
        if (dev->buffered.size() < kHidrawBufferedReports) {
            vexosim::Report report{};
            std::memcpy(report.data(), next->bytes, vexosim::kReportSize);
            dev->buffered.push_back(report);
        }
        dev->nextSeq = seq + 1;
    }
}

// The keyboard takes the report as an output report of its own and drops it.
int WriteToKeyboard(hid_device* dev, StateImage& image, std::size_t length) {
    VirtualBus bus(image, MonotonicNs());
    if (!bus.Reaches(dev->generation)) {
        SetError(dev, std::strerror(ENODEV));
        return -1;
    }
    ClearError(dev);
    return static_cast<int>(length);
}

}  // namespace

extern "C" {

int hid_init(void) {
    ClearGlobalError();
    return 0;
}

// Handles stay valid: each one holds its own reference to its state file.
int hid_exit(void) {
    ClearGlobalError();
    return 0;
}

hid_device_info* hid_enumerate(unsigned short vendor_id, unsigned short product_id) {
    try {
        ClearGlobalError();
        hid_device_info* first = nullptr;
        hid_device_info** tail = &first;
        if (vendor_id == 0 || vendor_id == vexosim::kVendorId) {
            for (const std::string& path : vexosim::StatePaths()) {
                const std::optional<Identity> id = Probe(path);
                if (!id || (product_id != 0 && product_id != id->productId)) continue;
                for (std::size_t interface = 0; interface < id->interfaces.size(); ++interface) {
                    hid_device_info* info = NewInfo(path, *id, interface);
                    if (info == nullptr) {
                        hid_free_enumeration(first);
                        SetGlobalError("hid_enumerate: out of memory");
                        return nullptr;
                    }
                    *tail = info;
                    tail = &info->next;
                }
            }
        }
        if (first == nullptr)
            SetGlobalError(vendor_id == 0 && product_id == 0
                               ? "No HID devices found in the system."
                               : "No HID devices with requested VID/PID found in the system.");
        return first;
    } catch (const std::exception& e) {
        SetGlobalError(std::string("hid_enumerate: ") + e.what());
        return nullptr;
    }
}

void hid_free_enumeration(hid_device_info* devs) {
    while (devs != nullptr) {
        hid_device_info* next = devs->next;
        FreeInfo(devs);
        devs = next;
    }
}

// As hidapi: the first enumerated device whose identifiers are both exactly
// the ones asked for, so a product id of 0 opens nothing.
hid_device* hid_open(unsigned short vendor_id, unsigned short product_id, const wchar_t* serial_number) {
    hid_device_info* devs = hid_enumerate(vendor_id, product_id);
    if (devs == nullptr) return nullptr;  // hid_enumerate has said why
    std::string path;
    for (hid_device_info* d = devs; d != nullptr; d = d->next) {
        if (d->vendor_id != vendor_id || d->product_id != product_id) continue;
        if (serial_number == nullptr || std::wcscmp(serial_number, d->serial_number) == 0) {
            path = d->path;
            break;
        }
    }
    hid_free_enumeration(devs);
    if (path.empty()) {
        SetGlobalError("Device with requested VID/PID/(SerialNumber) not found");
        return nullptr;
    }
    return hid_open_path(path.c_str());
}

hid_device* hid_open_path(const char* path) {
    if (path == nullptr) {
        SetGlobalError("hid_open_path: no path");
        return nullptr;
    }
    const std::string failed = std::string("Failed to open a device with path '") + path + "': ";
    const InterfacePath node = ParseInterfacePath(path);
    if (!vexosim::system::MayOpen(node.stateFile)) {
        SetGlobalError(failed + std::strerror(errno));
        return nullptr;
    }
    try {
        auto dev = std::make_unique<hid_device>();
        dev->path = path;
        dev->file = StateFile::Open(node.stateFile);
        StateFile::Lock lock(*dev->file);
        Chip chip(lock.image());
        VirtualBus bus(lock.image(), MonotonicNs());
        if (!bus.present()) {
            SetGlobalError(failed + std::strerror(ENODEV));
            return nullptr;
        }
        Identity id = IdentityOf(lock.image(), chip, bus.product_id());
        const auto interface = std::find(id.interfaces.begin(), id.interfaces.end(), node.function);
        if (interface == id.interfaces.end()) {
            SetGlobalError(failed + std::strerror(ENOENT));
            return nullptr;
        }
        dev->keyboard = node.function == vexosim::HidFunction::Keyboard;
        if (chip.faults().Take({Fault::FailOpen}, vexosim::FaultScope::Application, -1) == Fault::FailOpen) {
            // An open that fails with the text of a refused permission, while
            // the node itself stays open to this user.
            SetGlobalError(failed + std::strerror(EACCES));
            return nullptr;
        }
        dev->noStrings =
            chip.faults().Take({Fault::NoStrings}, vexosim::FaultScope::Application, -1) == Fault::NoStrings;
        dev->countWithoutId =
            chip.faults().Take({Fault::CountWithoutId}, vexosim::FaultScope::Application, -1) == Fault::CountWithoutId;
        dev->generation = bus.generation();
        dev->nextSeq = bus.next_seq();
        dev->manufacturer = std::move(id.manufacturer);
        dev->product = std::move(id.product);
        dev->serial = std::move(id.serial);
        FillInfo(dev->info, dev->path.data(), id, static_cast<std::size_t>(interface - id.interfaces.begin()),
                 dev->serial.data(), dev->manufacturer.data(), dev->product.data());
        ClearGlobalError();
        return dev.release();
    } catch (const std::exception& e) {
        SetGlobalError(failed + e.what());
        return nullptr;
    }
}

// As hidraw over usbhid's interrupt OUT endpoint: a write of 2 bytes up to
// hidraw's buffer size goes out as one transfer, without its first byte when
// that is report id 0; the device takes it in 64-byte packets, each one
// report (the last one short, padded with zeros here).
int hid_write(hid_device* dev, const unsigned char* data, size_t length) {
    if (dev == nullptr) {
        SetGlobalError("hid_write: no device handle");
        return -1;
    }
    if (data == nullptr || length < 2 || length > kHidrawMaxWrite) {
        SetError(dev, std::strerror(EINVAL));
        return -1;
    }
    try {
        const std::size_t skip = data[0] == 0 ? 1 : 0;
        StateFile::Lock lock(*dev->file);
        if (dev->keyboard) return WriteToKeyboard(dev, lock.image(), length);
        Chip chip(lock.image());
        for (std::size_t offset = skip; offset < length; offset += vexosim::kReportSize) {
            vexosim::Report report{};
            std::memcpy(report.data(), data + offset, std::min(vexosim::kReportSize, length - offset));
            std::int64_t slot = 0;
            {
                VirtualBus bus(lock.image(), MonotonicNs());
                if (!bus.Reaches(dev->generation)) {
                    SetError(dev, std::strerror(ENODEV));
                    return -1;
                }
                const std::optional<vexosim::CommandRef> command = chip.CommandStartingWith(report);
                if (offset == skip && command &&
                    chip.faults().Take({Fault::FailWrite}, command->scope, command->code) == Fault::FailWrite) {
                    SetError(dev, std::strerror(EIO));
                    return -1;
                }
                slot = bus.ReserveOutSlot();
            }
            for (;;) {
                const std::int64_t now = MonotonicNs();
                VirtualBus bus(lock.image(), now);
                if (!bus.Reaches(dev->generation)) {
                    SetError(dev, std::strerror(ENODEV));
                    return -1;
                }
                if (now >= slot) {
                    bus.Deliver(chip, report, slot);
                    break;
                }
                lock.WaitUntil(slot);
            }
        }
        ClearError(dev);
        return static_cast<int>(dev->countWithoutId && skip == 0 ? length - 1 : length);
    } catch (const std::exception& e) {
        SetError(dev, std::string("hid_write: ") + e.what());
        return -1;
    }
}

int hid_read_timeout(hid_device* dev, unsigned char* data, size_t length, int milliseconds) {
    if (dev == nullptr) {
        SetGlobalError("hid_read_timeout: no device handle");
        return -1;
    }
    if (data == nullptr) {
        SetError(dev, std::strerror(EINVAL));
        return -1;
    }
    try {
        const std::int64_t start = MonotonicNs();
        const std::int64_t deadline = milliseconds < 0 ? std::numeric_limits<std::int64_t>::max()
                                                       : start + static_cast<std::int64_t>(milliseconds) * 1'000'000;
        StateFile::Lock lock(*dev->file);
        for (;;) {
            const std::int64_t now = MonotonicNs();
            VirtualBus bus(lock.image(), now);
            if (!bus.Reaches(dev->generation)) {
                SetError(dev, "hid_read_timeout: unexpected poll error (device disconnected)");
                return -1;
            }
            const vexosim::InReport* next = dev->keyboard ? nullptr : TakeArrivedReports(dev, bus, now);
            if (!dev->buffered.empty()) {
                const std::size_t n = std::min(length, vexosim::kReportSize);
                std::memcpy(data, dev->buffered.front().data(), n);
                dev->buffered.pop_front();
                ClearError(dev);
                return static_cast<int>(n);
            }
            if (milliseconds == 0 || now >= deadline) {
                ClearError(dev);
                return 0;
            }
            std::int64_t wake = std::min(deadline, now + kPollNs);
            if (next != nullptr) wake = std::min(wake, next->ready_ns);
            lock.WaitUntil(wake);
        }
    } catch (const std::exception& e) {
        SetError(dev, std::string("hid_read_timeout: ") + e.what());
        return -1;
    }
}

int hid_read(hid_device* dev, unsigned char* data, size_t length) {
    if (dev == nullptr) {
        SetGlobalError("hid_read: no device handle");
        return -1;
    }
    return hid_read_timeout(dev, data, length, dev->nonblocking.load() ? 0 : -1);
}

int hid_set_nonblocking(hid_device* dev, int nonblock) {
    if (dev == nullptr) {
        SetGlobalError("hid_set_nonblocking: no device handle");
        return -1;
    }
    dev->nonblocking.store(nonblock != 0);
    return 0;
}

// The keypad has no feature reports and answers no GET_REPORT: it stalls.
int hid_send_feature_report(hid_device* dev, const unsigned char*, size_t) {
    if (dev == nullptr) return -1;
    SetError(dev, std::string("ioctl (SFEATURE): ") + std::strerror(EPIPE));
    return -1;
}

int hid_get_feature_report(hid_device* dev, unsigned char*, size_t) {
    if (dev == nullptr) return -1;
    SetError(dev, std::string("ioctl (GFEATURE): ") + std::strerror(EPIPE));
    return -1;
}

int hid_get_input_report(hid_device* dev, unsigned char*, size_t) {
    if (dev == nullptr) return -1;
    SetError(dev, std::string("ioctl (GINPUT): ") + std::strerror(EPIPE));
    return -1;
}

void hid_close(hid_device* dev) { delete dev; }

int hid_get_manufacturer_string(hid_device* dev, wchar_t* string, size_t maxlen) {
    return CopyString(dev, dev ? dev->manufacturer : std::wstring(), string, maxlen, true,
                      "hid_get_manufacturer_string");
}

int hid_get_product_string(hid_device* dev, wchar_t* string, size_t maxlen) {
    return CopyString(dev, dev ? dev->product : std::wstring(), string, maxlen, true, "hid_get_product_string");
}

int hid_get_serial_number_string(hid_device* dev, wchar_t* string, size_t maxlen) {
    return CopyString(dev, dev ? dev->serial : std::wstring(), string, maxlen, false, "hid_get_serial_number_string");
}

hid_device_info* hid_get_device_info(hid_device* dev) {
    if (dev == nullptr) {
        SetGlobalError("hid_get_device_info: no device handle");
        return nullptr;
    }
    return &dev->info;
}

int hid_get_indexed_string(hid_device* dev, int, wchar_t*, size_t) {
    if (dev == nullptr) return -1;
    SetError(dev, "hid_get_indexed_string: not supported by hidraw");
    return -1;
}

const wchar_t* hid_error(hid_device* dev) {
    if (dev == nullptr) {
        thread_local std::wstring copy;
        std::lock_guard<std::mutex> lock(globalErrorLock);
        copy = globalError.empty() ? kSuccess : globalError;
        // Valid until this thread's next hid_error(NULL), as with hidapi.
        return copy.c_str();  // NOLINT(clang-analyzer-cplusplus.InnerPointer)
    }
    std::lock_guard<std::mutex> lock(dev->errorMutex);
    return dev->error.empty() ? kSuccess : dev->error.c_str();
}

const hid_api_version* hid_version(void) {
    static const hid_api_version version{HID_API_VERSION_MAJOR, HID_API_VERSION_MINOR, HID_API_VERSION_PATCH};
    return &version;
}

const char* hid_version_str(void) { return HID_API_VERSION_STR; }

}  // extern "C"
