/* A test-only cfgmgr32.dll for hidapi's Windows backend under Wine 8.0, whose
   cfgmgr32 lacks CM_Get_Device_Interface_PropertyW and whose setupapi has
   only stubs of the two interface-list functions. All three are made here
   from SetupDi calls that Wine has; the other functions hidapi takes from
   cfgmgr32 are Wine's own, forwarded to setupapi (cfgmgr32.def). Only the
   property hidapi asks for, the device instance id, is known. */
#define _CFGMGR32_ /* these definitions are cfgmgr32's own, not imports */
#include <windows.h>
#include <setupapi.h>
#include <cfgmgr32.h>
#include <initguid.h>
#include <devpkey.h>
#include <stdlib.h>
#include <string.h>

CONFIGRET WINAPI CM_Get_Device_Interface_PropertyW(LPCWSTR interfacePath, const DEVPROPKEY* key, DEVPROPTYPE* type,
                                                   PBYTE buffer, PULONG size, ULONG flags)
{
    (void)flags;
    if (!interfacePath || !key || !type || !size) return CR_INVALID_POINTER;
    if (memcmp(key, &DEVPKEY_Device_InstanceId, sizeof *key) != 0) return CR_NO_SUCH_VALUE;
    HDEVINFO set = SetupDiCreateDeviceInfoList(NULL, NULL);
    if (set == INVALID_HANDLE_VALUE) return CR_OUT_OF_MEMORY;
    CONFIGRET result = CR_NO_SUCH_DEVICE_INTERFACE;
    SP_DEVICE_INTERFACE_DATA iface;
    memset(&iface, 0, sizeof iface);
    iface.cbSize = sizeof iface;
    SP_DEVINFO_DATA device;
    memset(&device, 0, sizeof device);
    device.cbSize = sizeof device;
    WCHAR id[MAX_DEVICE_ID_LEN];
    if (SetupDiOpenDeviceInterfaceW(set, interfacePath, 0, &iface) &&
        (SetupDiGetDeviceInterfaceDetailW(set, &iface, NULL, 0, NULL, &device) ||
         GetLastError() == ERROR_INSUFFICIENT_BUFFER) &&
        SetupDiGetDeviceInstanceIdW(set, &device, id, MAX_DEVICE_ID_LEN, NULL)) {
        const ULONG needed = (ULONG)((wcslen(id) + 1) * sizeof(WCHAR));
        *type = DEVPROP_TYPE_STRING;
        if (!buffer || *size < needed) {
            result = CR_BUFFER_SMALL;
        } else {
            memcpy(buffer, id, needed);
            result = CR_SUCCESS;
        }
        *size = needed;
    }
    SetupDiDestroyDeviceInfoList(set);
    return result;
}

/* The paths of the present interfaces of a class, one after the other, each
   ended by a NUL, the list by another; length in characters. */
static CONFIGRET InterfaceList(LPGUID guid, PWCHAR buffer, PULONG length)
{
    HDEVINFO set = SetupDiGetClassDevsW(guid, NULL, NULL, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return CR_FAILURE;
    CONFIGRET result = CR_SUCCESS;
    ULONG at = 0;
    SP_DEVICE_INTERFACE_DATA iface;
    memset(&iface, 0, sizeof iface);
    iface.cbSize = sizeof iface;
    for (DWORD i = 0; result == CR_SUCCESS && SetupDiEnumDeviceInterfaces(set, NULL, guid, i, &iface); ++i) {
        DWORD detailSize = 0;
        SetupDiGetDeviceInterfaceDetailW(set, &iface, NULL, 0, &detailSize, NULL);
        SP_DEVICE_INTERFACE_DETAIL_DATA_W* detail = malloc(detailSize);
        if (!detail) {
            result = CR_OUT_OF_MEMORY;
            break;
        }
        detail->cbSize = sizeof *detail;
        if (SetupDiGetDeviceInterfaceDetailW(set, &iface, detail, detailSize, NULL, NULL)) {
            const ULONG n = (ULONG)wcslen(detail->DevicePath) + 1;
            if (buffer && at + n + 1 > *length) result = CR_BUFFER_SMALL;
            else if (buffer) memcpy(buffer + at, detail->DevicePath, n * sizeof(WCHAR));
            at += n;
        }
        free(detail);
    }
    SetupDiDestroyDeviceInfoList(set);
    if (result != CR_SUCCESS) return result;
    if (buffer) buffer[at] = L'\0';
    *length = at + 1;
    return CR_SUCCESS;
}

CONFIGRET WINAPI CM_Get_Device_Interface_List_SizeW(PULONG length, LPGUID guid, DEVINSTID_W device, ULONG flags)
{
    (void)device;
    (void)flags;
    if (!length || !guid) return CR_INVALID_POINTER;
    return InterfaceList(guid, NULL, length);
}

CONFIGRET WINAPI CM_Get_Device_Interface_ListW(LPGUID guid, DEVINSTID_W device, PZZWSTR buffer, ULONG length, ULONG flags)
{
    (void)device;
    (void)flags;
    if (!guid || !buffer) return CR_INVALID_POINTER;
    return InterfaceList(guid, buffer, &length);
}
