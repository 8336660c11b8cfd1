// A program built against the real hidapi, for running with libvexosim.so
// preloaded: lists the keypads, asks the first one for its status, and
// prints the answer report up to its checksum.
#include <hidapi.h>

#include <cstdio>

int main() {
    if (hid_init() != 0) return 1;
    hid_device_info* devs = hid_enumerate(0x2047, 0);
    for (hid_device_info* d = devs; d != nullptr; d = d->next)
        std::printf("device %04x:%04x usage_page %04x\n", d->vendor_id, d->product_id, d->usage_page);
    hid_free_enumeration(devs);

    hid_device* dev = hid_open(0x2047, 0x09BF, nullptr);
    if (dev == nullptr) {
        std::printf("open failed\n");
        hid_exit();
        return 1;
    }
    const unsigned char status[64] = {0x3F, 0x40, 0x02, 0x30, 0x31, 0x30, 0x30, 0x03, 0x00};
    unsigned char answer[64] = {};
    const int written = hid_write(dev, status, sizeof status);
    const int read = hid_read_timeout(dev, answer, sizeof answer, 2000);
    std::printf("write %d read %d answer", written, read);
    for (int i = 0; read == 64 && i < answer[1] + 2 && i < 64; ++i) std::printf(" %02X", answer[i]);
    std::printf("\n");
    hid_close(dev);
    hid_exit();
    return read == 64 ? 0 : 1;
}
