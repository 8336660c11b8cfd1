// Windows: the port is the location path of the HID interface's USB device,
// found through the configuration manager: the interface's device instance,
// then up its parents (a composite device's interface node lies between) to
// the first node whose location path ends in a hub port, "#USB(n)". The
// functions are looked up when called: Windows 8 brought
// CM_Get_Device_Interface_PropertyW, and without it the port is unknown.
#include <windows.h>

#include <cfgmgr32.h>
#include <devpropdef.h>

#include <string>
#include <vector>

#include "UsbPort.h"

namespace vexo {

namespace {

// DEVPKEY_Device_InstanceId and DEVPKEY_Device_LocationPaths of devpkey.h,
// defined here so that no GUID definitions come with the header.
constexpr DEVPROPKEY kInstanceIdKey{{0x78c34fc8, 0x104a, 0x4aca, {0x9e, 0xa4, 0x52, 0x4d, 0x52, 0x99, 0x6e, 0x57}},
                                    256};
constexpr DEVPROPKEY kLocationPathsKey{{0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}},
                                       37};

// A composite device's interface node, a USB device and its hub: three
// levels above the HID node at most.
constexpr int kParentsToTry = 3;

using InterfacePropertyFunction = CONFIGRET WINAPI(LPCWSTR, const DEVPROPKEY*, DEVPROPTYPE*, PBYTE, PULONG, ULONG);
using LocateFunction = CONFIGRET WINAPI(PDEVINST, DEVINSTID_W, ULONG);
using ParentFunction = CONFIGRET WINAPI(PDEVINST, DEVINST, ULONG);
using NodePropertyFunction = CONFIGRET WINAPI(DEVINST, const DEVPROPKEY*, DEVPROPTYPE*, PBYTE, PULONG, ULONG);

// cfgmgr32.dll for the length of one lookup, with the functions it needs;
// all null when one of them is missing.
class ConfigManager {
public:
    ConfigManager() : module(LoadLibraryW(L"cfgmgr32.dll")) {
        if (module == nullptr) return;
        interfaceProperty = Find<InterfacePropertyFunction>("CM_Get_Device_Interface_PropertyW");
        locate = Find<LocateFunction>("CM_Locate_DevNodeW");
        parent = Find<ParentFunction>("CM_Get_Parent");
        nodeProperty = Find<NodePropertyFunction>("CM_Get_DevNode_PropertyW");
    }
    ~ConfigManager() {
        if (module != nullptr) FreeLibrary(module);
    }
    ConfigManager(const ConfigManager&) = delete;
    ConfigManager& operator=(const ConfigManager&) = delete;

    bool complete() const {
        return interfaceProperty != nullptr && locate != nullptr && parent != nullptr && nodeProperty != nullptr;
    }

    InterfacePropertyFunction* interfaceProperty = nullptr;
    LocateFunction* locate = nullptr;
    ParentFunction* parent = nullptr;
    NodePropertyFunction* nodeProperty = nullptr;

private:
    template <class Function>
    Function* Find(const char* name) {
        return reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    }

    HMODULE module;
};

std::wstring Widened(const std::string& text) {
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string Narrowed(const std::wstring& text) {
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length, nullptr,
                        nullptr);
    return narrow;
}

// A string property (or the first string of a string list) read in two
// calls, size first; empty when it cannot be read.
template <class Read>
std::wstring FirstString(Read read, DEVPROPTYPE expected) {
    DEVPROPTYPE type = 0;
    ULONG size = 0;
    if (read(&type, nullptr, &size) != CR_BUFFER_SMALL || type != expected || size < sizeof(wchar_t)) return {};
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
    if (read(&type, reinterpret_cast<PBYTE>(buffer.data()), &size) != CR_SUCCESS || type != expected) return {};
    return std::wstring(buffer.data());
}

std::wstring InstanceIdOf(const ConfigManager& cm, const std::wstring& interfacePath) {
    return FirstString(
        [&](DEVPROPTYPE* type, PBYTE buffer, PULONG size) {
            return cm.interfaceProperty(interfacePath.c_str(), &kInstanceIdKey, type, buffer, size, 0);
        },
        DEVPROP_TYPE_STRING);
}

std::wstring LocationPathOf(const ConfigManager& cm, DEVINST node) {
    return FirstString([&](DEVPROPTYPE* type, PBYTE buffer,
                           PULONG size) { return cm.nodeProperty(node, &kLocationPathsKey, type, buffer, size, 0); },
                       DEVPROP_TYPE_STRING_LIST);
}

// Whether a location path ends at a hub's port ("...#USB(4)"), not at a
// composite device's interface ("...#USB(4)#USBMI(0)").
bool EndsAtHubPort(const std::wstring& path) {
    const std::size_t last = path.find_last_of(L'#');
    const std::wstring element = path.substr(last == std::wstring::npos ? 0 : last + 1);
    return element.rfind(L"USB(", 0) == 0 && element.back() == L')';
}

}  // namespace

std::string UsbPortOf(const std::string& hidPath) {
    const ConfigManager cm;
    if (!cm.complete()) return {};
    std::wstring instanceId = InstanceIdOf(cm, Widened(hidPath));
    DEVINST node = 0;
    if (instanceId.empty() || cm.locate(&node, instanceId.data(), CM_LOCATE_DEVNODE_NORMAL) != CR_SUCCESS) return {};
    for (int level = 0; level < kParentsToTry; ++level) {
        DEVINST parent = 0;
        if (cm.parent(&parent, node, 0) != CR_SUCCESS) return {};
        const std::wstring location = LocationPathOf(cm, parent);
        if (EndsAtHubPort(location)) return Narrowed(location);
        node = parent;
    }
    return {};
}

}  // namespace vexo
