// The few configuration-manager calls that find a HID interface's USB port,
// answered for the virtual keypads of VEXO_SIM_STATE and passed on to the
// system's cfgmgr32.dll for every other device. The tests' cfgmgr32.dll
// (ConfigManagerForwarders.def) forwards these names to this library.
//
// A keypad's nodes, as Windows builds them for a USB keypad: its HID node
// (instance id "HID\VID_2047&PID_xxxx\VEXOSIM&place"), for a keypad of two
// HID interfaces the composite device's interface node between, its USB
// device on port N of a hub on the root hub's port 1 ("1-1.N" on Linux),
// and that hub. The location paths are those Windows gives such nodes:
// "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(N)" for the USB device, with
// "#USBMI(i)" for the interface node; the HID node has none.
#include <windows.h>

#include <cfgmgr32.h>
#include <devpropdef.h>

#include <cstring>
#include <optional>
#include <string>

#include "Chip.h"
#include "StateFile.h"
#include "StateFileSystem.h"
#include "StateList.h"
#include "Timing.h"
#include "UsbIdentity.h"
#include "VirtualBus.h"

namespace {

using vexosim::Fault;

constexpr DEVPROPKEY kInstanceIdKey{{0x78c34fc8, 0x104a, 0x4aca, {0x9e, 0xa4, 0x52, 0x4d, 0x52, 0x99, 0x6e, 0x57}},
                                    256};
constexpr DEVPROPKEY kLocationPathsKey{{0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}},
                                       37};

constexpr wchar_t kInstanceMarker[] = L"\\VEXOSIM&";

// The nodes' handles: a range that Windows' and Wine's small handles do not
// reach, the place in bits 4-15, the level in bits 0-3.
constexpr DEVINST kNodeBase = 0x56580000;
constexpr DEVINST kNodeMask = 0xffff0000;
enum class Level : DEVINST { Hid = 0, Interface = 1, UsbDevice = 2, Hub = 3 };

struct Node {
    std::size_t place;
    Level level;
};

DEVINST HandleOf(Node node) {
    return kNodeBase | static_cast<DEVINST>(node.place << 4) | static_cast<DEVINST>(node.level);
}

std::optional<Node> NodeOf(DEVINST handle) {
    if ((handle & kNodeMask) != kNodeBase || (handle & 0xf) > static_cast<DEVINST>(Level::Hub)) return std::nullopt;
    return Node{(handle & 0xfff0) >> 4, static_cast<Level>(handle & 0xf)};
}

// What the nodes of a listed keypad show now; nothing while it is off the
// bus or its state cannot be read.
struct KeypadNow {
    std::uint16_t productId;
    std::vector<vexosim::HidFunction> interfaces;
    bool locationHidden;  // a NoLocation fault fired
};

std::optional<KeypadNow> ReadKeypad(vexosim::StateImage& image, vexosim::Chip& chip, bool takeFault) {
    const vexosim::VirtualBus bus(image, vexosim::MonotonicNs());
    if (!bus.present()) return std::nullopt;
    const bool hidden =
        takeFault && chip.faults().Take({Fault::NoLocation}, vexosim::FaultScope::Application, -1) == Fault::NoLocation;
    return KeypadNow{bus.product_id(), vexosim::HidFunctionsOf(image.identity, bus.product_id()), hidden};
}

std::optional<KeypadNow> KeypadAt(std::size_t place, bool takeFault) {
    const std::vector<std::string> paths = vexosim::StatePaths();
    if (place >= paths.size()) return std::nullopt;
    try {
        if (!vexosim::system::MayOpen(paths[place])) {
            const std::unique_ptr<vexosim::StateImage> copy = vexosim::StateFile::ReadCopy(paths[place]);
            vexosim::Chip chip(*copy);
            return ReadKeypad(*copy, chip, false);
        }
        const std::shared_ptr<vexosim::StateFile> file = vexosim::StateFile::Open(paths[place]);
        vexosim::StateFile::Lock lock(*file);
        vexosim::Chip chip(lock.image());
        return ReadKeypad(lock.image(), chip, takeFault);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool SameKey(const DEVPROPKEY* key, const DEVPROPKEY& known) {
    return key != nullptr && std::memcmp(key, &known, sizeof known) == 0;
}

// A property value as the configuration manager hands it out: its type
// always, the bytes when they fit, else CR_BUFFER_SMALL; size in bytes.
CONFIGRET HandOut(const std::wstring& value, DEVPROPTYPE valueType, DEVPROPTYPE* type, PBYTE buffer, PULONG size) {
    if (type == nullptr || size == nullptr) return CR_INVALID_POINTER;
    const ULONG needed = static_cast<ULONG>((value.size() + 1) * sizeof(wchar_t));
    *type = valueType;
    const bool fits = buffer != nullptr && *size >= needed;
    if (fits) std::memcpy(buffer, value.c_str(), needed);
    *size = needed;
    return fits ? CR_SUCCESS : CR_BUFFER_SMALL;
}

std::wstring HubLocation() { return L"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)"; }

// The node's location paths as a string list (each ended by a NUL; the
// list's own NUL comes from HandOut); empty for the HID node.
std::wstring LocationPaths(Node node, const KeypadNow& keypad) {
    const std::wstring port = std::to_wstring(node.place + 1);
    const std::wstring device = HubLocation() + L"#USB(" + port + L")";
    const std::wstring acpi = L"ACPI(_SB_)#ACPI(PCI0)#ACPI(XHC_)#ACPI(RHUB)#ACPI(HS01)#USB(" + port + L")";
    switch (node.level) {
    case Level::Hid:
        return {};
    case Level::Interface: {
        std::size_t vendor = 0;
        while (vendor < keypad.interfaces.size() && keypad.interfaces[vendor] != vexosim::HidFunction::Vendor) ++vendor;
        const std::wstring mi = L"#USBMI(" + std::to_wstring(vendor) + L")";
        return device + mi + std::wstring(1, L'\0') + acpi + mi + std::wstring(1, L'\0');
    }
    case Level::UsbDevice:
        return device + std::wstring(1, L'\0') + acpi + std::wstring(1, L'\0');
    case Level::Hub:
        return HubLocation() + std::wstring(1, L'\0');
    }
    return {};
}

template <class Function>
Function* Real(const char* name) {
    static const HMODULE module = [] {
        wchar_t folder[MAX_PATH];
        const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
        if (length == 0 || length >= MAX_PATH) return HMODULE{};
        return LoadLibraryW((std::wstring(folder, length) + L"\\cfgmgr32.dll").c_str());
    }();
    return module != nullptr ? reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(module, name)))
                             : nullptr;
}

std::string Utf8(LPCWSTR text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return {};
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), length, nullptr, nullptr);
    narrow.resize(static_cast<std::size_t>(length - 1));
    return narrow;
}

std::optional<std::size_t> PlaceInInstanceId(LPCWSTR id) {
    if (id == nullptr) return std::nullopt;
    const wchar_t* marker = std::wcsstr(id, kInstanceMarker);
    if (marker == nullptr) return std::nullopt;
    wchar_t* end = nullptr;
    const unsigned long place = std::wcstoul(marker + std::wcslen(kInstanceMarker), &end, 10);
    if (end == nullptr || *end != L'\0' || place > 0xfff) return std::nullopt;
    return place;
}

}  // namespace

extern "C" {

__declspec(dllexport) CONFIGRET WINAPI vexosim_CM_Get_Device_Interface_PropertyW(LPCWSTR interfacePath,
                                                                                 const DEVPROPKEY* key,
                                                                                 DEVPROPTYPE* type, PBYTE buffer,
                                                                                 PULONG size, ULONG flags) {
    if (interfacePath != nullptr)
        if (const auto listed = vexosim::ListedByInterfacePath(Utf8(interfacePath))) {
            const std::optional<KeypadNow> keypad = KeypadAt(listed->place, false);
            if (!keypad) return CR_NO_SUCH_DEVICE_INTERFACE;
            if (!SameKey(key, kInstanceIdKey)) return CR_NO_SUCH_VALUE;
            wchar_t id[64];
            std::swprintf(id, 64, L"HID\\VID_2047&PID_%04X%ls%zu", keypad->productId, kInstanceMarker, listed->place);
            return HandOut(id, DEVPROP_TYPE_STRING, type, buffer, size);
        }
    using Function = CONFIGRET WINAPI(LPCWSTR, const DEVPROPKEY*, DEVPROPTYPE*, PBYTE, PULONG, ULONG);
    Function* real = Real<Function>("CM_Get_Device_Interface_PropertyW");
    return real != nullptr ? real(interfacePath, key, type, buffer, size, flags) : CR_CALL_NOT_IMPLEMENTED;
}

__declspec(dllexport) CONFIGRET WINAPI vexosim_CM_Locate_DevNodeW(PDEVINST node, DEVINSTID_W id, ULONG flags) {
    if (const std::optional<std::size_t> place = PlaceInInstanceId(id)) {
        if (node == nullptr) return CR_INVALID_POINTER;
        if (!KeypadAt(*place, false)) return CR_NO_SUCH_DEVNODE;
        *node = HandleOf({*place, Level::Hid});
        return CR_SUCCESS;
    }
    using Function = CONFIGRET WINAPI(PDEVINST, DEVINSTID_W, ULONG);
    Function* real = Real<Function>("CM_Locate_DevNodeW");
    return real != nullptr ? real(node, id, flags) : CR_CALL_NOT_IMPLEMENTED;
}

__declspec(dllexport) CONFIGRET WINAPI vexosim_CM_Get_Parent(PDEVINST parent, DEVINST node, ULONG flags) {
    if (const std::optional<Node> own = NodeOf(node)) {
        if (parent == nullptr) return CR_INVALID_POINTER;
        const std::optional<KeypadNow> keypad = KeypadAt(own->place, false);
        if (!keypad) return CR_NO_SUCH_DEVNODE;
        const bool composite = keypad->interfaces.size() > 1;
        switch (own->level) {
        case Level::Hid:
            *parent = HandleOf({own->place, composite ? Level::Interface : Level::UsbDevice});
            return CR_SUCCESS;
        case Level::Interface:
            *parent = HandleOf({own->place, Level::UsbDevice});
            return CR_SUCCESS;
        case Level::UsbDevice:
            *parent = HandleOf({own->place, Level::Hub});
            return CR_SUCCESS;
        case Level::Hub:
            return CR_NO_SUCH_DEVNODE;
        }
    }
    using Function = CONFIGRET WINAPI(PDEVINST, DEVINST, ULONG);
    Function* real = Real<Function>("CM_Get_Parent");
    return real != nullptr ? real(parent, node, flags) : CR_CALL_NOT_IMPLEMENTED;
}

__declspec(dllexport) CONFIGRET WINAPI vexosim_CM_Get_DevNode_PropertyW(DEVINST node, const DEVPROPKEY* key,
                                                                        DEVPROPTYPE* type, PBYTE buffer, PULONG size,
                                                                        ULONG flags) {
    if (const std::optional<Node> own = NodeOf(node)) {
        const std::optional<KeypadNow> keypad = KeypadAt(own->place, SameKey(key, kLocationPathsKey));
        if (!keypad) return CR_NO_SUCH_DEVNODE;
        if (!SameKey(key, kLocationPathsKey) || keypad->locationHidden) return CR_NO_SUCH_VALUE;
        const std::wstring paths = LocationPaths(*own, *keypad);
        if (paths.empty()) return CR_NO_SUCH_VALUE;
        return HandOut(paths, DEVPROP_TYPE_STRING_LIST, type, buffer, size);
    }
    using Function = CONFIGRET WINAPI(DEVINST, const DEVPROPKEY*, DEVPROPTYPE*, PBYTE, PULONG, ULONG);
    Function* real = Real<Function>("CM_Get_DevNode_PropertyW");
    return real != nullptr ? real(node, key, type, buffer, size, flags) : CR_CALL_NOT_IMPLEMENTED;
}

}  // extern "C"
