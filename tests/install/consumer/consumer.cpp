// Calls a VexoApi method and hidapi's hid_enumerate, both from libVexoApi.
#include <VexoApi.h>
#include <hidapi.h>

#include <cstdio>

int main() {
    int keypads = 0;
    hid_device_info* devices = hid_enumerate(0x2047, 0);
    for (hid_device_info* d = devices; d != nullptr; d = d->next) ++keypads;
    hid_free_enumeration(devices);
    int result = 0;
    {
        VexoApi api;
        std::printf("text: %s\n", api.GetErrorText(0));
        result = api.GetErrorCode();
    }
    std::printf("keypads: %d\n", keypads);
    return result;
}
