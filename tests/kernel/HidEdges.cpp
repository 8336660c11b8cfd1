// hidapi at the edges of what the keypad's host side meets, printed so that
// two runs can be compared line by line: over the real kernel stack (in the
// guest, against vexosim-gadget) and over libvexosim.so (preloaded, on the
// host). Both must print the same, which keeps the simulator true to the
// real stack. Built against the system's hidapi (hidraw backend).
//
// usage: vexo-hid-edges VEXOSIM_CTL STATE
// The keypad of STATE runs its application with factory settings and no
// serial number; the program drives it with vexosim-ctl (unplug, plug).
// Exit code 0 when it got through; what it saw is on standard output.
#include <hidapi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <thread>

namespace {

constexpr unsigned short kVendor = 0x2047;
constexpr unsigned short kApplication = 0x09BF;
constexpr unsigned short kLoader = 0x0200;

std::string ctl;
std::string state;

// The frame of GetDeviceStatus (command 1) after the report's 3F 40.
constexpr unsigned char kStatusFrame[] = {0x02, 0x30, 0x31, 0x30, 0x30, 0x03, 0x00};
constexpr unsigned char kStartLoaderFrame[] = {0x02, 0x30, 0x43, 0x30, 0x30, 0x03, 0x72};

std::string Narrow(const wchar_t* text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text) out.push_back(*text < 128 ? static_cast<char>(*text) : '?');
    return out;
}

std::string Error(hid_device* dev) { return Narrow(hid_error(dev)); }

void Control(const std::string& command) {
    const std::string line = ctl + " " + command + " " + state + " >/dev/null";
    if (std::system(line.c_str()) != 0) {
        std::printf("vexosim-ctl %s failed\n", command.c_str());
        std::exit(1);
    }
}

// Prints the devices of the vendor as enumerated (without their paths).
void Enumerate(const char* when) {
    hid_device_info* devs = hid_enumerate(kVendor, 0);
    int count = 0;
    for (hid_device_info* d = devs; d != nullptr; d = d->next, ++count) {
        std::printf(
            "%s: %04x:%04x release %04x usage %04x:%04x interface %d bus %d manufacturer \"%s\" product \"%s\" serial \"%s\"\n",
            when, d->vendor_id, d->product_id, d->release_number, d->usage_page, d->usage, d->interface_number,
            static_cast<int>(d->bus_type), Narrow(d->manufacturer_string).c_str(), Narrow(d->product_string).c_str(),
            Narrow(d->serial_number).c_str());
    }
    hid_free_enumeration(devs);
    if (count == 0) std::printf("%s: no device\n", when);
}

// Waits (at most 60 s) until the keypad enumerates under productId.
bool WaitFor(unsigned short productId) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        hid_device_info* devs = hid_enumerate(kVendor, productId);
        const bool found = devs != nullptr;
        hid_free_enumeration(devs);
        if (found) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::printf("the keypad did not come back as %04x within 60 s\n", productId);
    return false;
}

// The handle's manufacturer, product and serial number strings.
void Strings(const char* what, hid_device* dev) {
    wchar_t text[64];
    std::printf("%s:", what);
    int (*const getters[])(hid_device*, wchar_t*, size_t) = {hid_get_manufacturer_string, hid_get_product_string,
                                                             hid_get_serial_number_string};
    for (auto getter : getters) {
        text[0] = 0;
        const int result = getter(dev, text, 64);
        std::printf(" %d \"%s\"", result, Narrow(text).c_str());
    }
    std::printf("\n");
}

void Write(hid_device* dev, const char* what, const unsigned char* data, std::size_t length) {
    const int n = hid_write(dev, data, length);
    std::printf("write %s (%zu bytes): %d%s%s\n", what, length, n, n < 0 ? " " : "", n < 0 ? Error(dev).c_str() : "");
}

// Reads one report and prints its length and its bytes up to the last
// non-zero one.
int Read(hid_device* dev, const char* what, std::size_t length, int timeoutMs) {
    unsigned char buffer[256] = {};
    const int n = hid_read_timeout(dev, buffer, length, timeoutMs);
    std::printf("read %s: %d", what, n);
    if (n < 0) std::printf(" %s", Error(dev).c_str());
    int last = n - 1;
    while (last >= 0 && buffer[last] == 0) --last;
    for (int i = 0; i <= last; ++i) std::printf(" %02X", buffer[i]);
    std::printf("\n");
    return n;
}

std::size_t Report(unsigned char (&report)[80], unsigned char first, const unsigned char* frame,
                   std::size_t frameLength) {
    std::memset(report, 0, sizeof report);
    report[0] = first;
    report[1] = 0x40;
    std::memcpy(report + 2, frame, frameLength);
    return 2 + frameLength;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vexo-hid-edges VEXOSIM_CTL STATE\n");
        return 2;
    }
    ctl = argv[1];
    state = argv[2];
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (hid_init() != 0) return 1;

    Enumerate("at the start");
    hid_device* dev = hid_open(kVendor, kApplication, nullptr);
    if (dev == nullptr) {
        std::printf("open failed: %s\n", Error(nullptr).c_str());
        return 1;
    }
    Strings("strings", dev);
    Read(dev, "with nothing sent, 0 ms", 64, 0);
    Read(dev, "with nothing sent, 100 ms", 64, 100);

    unsigned char report[80];
    std::size_t n = Report(report, 0x3F, kStatusFrame, sizeof kStatusFrame);
    Write(dev, "status, full report", report, 64);
    Read(dev, "its answer", 64, 2000);
    Write(dev, "status, short report", report, n);
    Read(dev, "its answer", 64, 2000);
    Write(dev, "status, full report", report, 64);
    Read(dev, "its answer into 8 bytes", 8, 2000);
    Read(dev, "after it, 100 ms", 64, 100);
    Write(dev, "a report of 2 bytes", report, 2);
    Read(dev, "its answer", 64, 2000);
    Write(dev, "a report of 1 byte", report, 1);
    Read(dev, "an answer", 64, 100);
    // Longer than a report: the stack sends it as one transfer of several
    // packets, which the device takes as reports, the last one short.
    Write(dev, "status and 1 byte more", report, 65);
    Read(dev, "its answer", 64, 2000);
    Read(dev, "the answer to the rest", 64, 2000);

    // Report id 0 is hidapi's "no report id": the stack leaves that byte
    // out, so the device meets the bytes after it.
    report[0] = 0;
    report[1] = 0x3F;
    report[2] = 0x40;
    std::memcpy(report + 3, kStatusFrame, sizeof kStatusFrame);
    Write(dev, "status after report id 0", report, 65);
    Read(dev, "its answer", 64, 2000);
    Read(dev, "after it, 100 ms", 64, 100);

    // Every open handle gets every report, into a buffer of its own that
    // holds 63: one that reads nothing while 70 answers come keeps the first
    // 63 of them and misses the rest (the last, a NAK, among them).
    hid_device* idle = hid_open(kVendor, kApplication, nullptr);
    if (idle == nullptr) {
        std::printf("second open failed: %s\n", Error(nullptr).c_str());
        return 1;
    }
    Report(report, 0x3F, kStatusFrame, sizeof kStatusFrame);
    int answered = 0;
    for (int i = 0; i < 69; ++i) {
        unsigned char answer[64];
        if (hid_write(dev, report, 64) == 64 && hid_read_timeout(dev, answer, 64, 2000) == 64) ++answered;
    }
    std::printf("69 status answers on the first handle: %d\n", answered);
    Write(dev, "a report of 2 bytes", report, 2);
    Read(dev, "its answer", 64, 2000);
    int kept = 0;
    unsigned char last[64] = {};
    for (unsigned char buffer[64]; hid_read_timeout(idle, buffer, 64, 100) == 64; ++kept)
        std::memcpy(last, buffer, sizeof last);
    std::printf("the second handle, which read nothing meanwhile: %d reports, the last %02X %02X %02X\n", kept, last[0],
                last[1], last[2]);
    hid_close(idle);

    // Pulled off the bus: the open handle fails for good.
    Control("unplug");
    Read(dev, "after the unplug", 64, 2000);
    Write(dev, "status after the unplug", report, 64);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Enumerate("unplugged");
    hid_device* none = hid_open(kVendor, kApplication, nullptr);
    std::printf("open while unplugged: %s\n", none == nullptr ? "fails" : "succeeds");
    if (none != nullptr) hid_close(none);
    Control("plug");
    if (!WaitFor(kApplication)) return 1;
    Read(dev, "the old handle after the plug", 64, 100);
    hid_close(dev);

    // The loader: the acknowledgement of command 12 comes to every open
    // handle, also to one that reads only once the first has read it; then
    // the keypad leaves, and a handle's read during the gap fails.
    dev = hid_open(kVendor, kApplication, nullptr);
    hid_device* other = hid_open(kVendor, kApplication, nullptr);
    if (dev == nullptr || other == nullptr) {
        std::printf("open after the plug failed: %s\n", Error(nullptr).c_str());
        return 1;
    }
    Report(report, 0x3F, kStartLoaderFrame, sizeof kStartLoaderFrame);
    Write(dev, "start the loader", report, 64);
    Read(dev, "its acknowledgement", 64, 2000);
    Read(other, "it on a second handle", 64, 2000);
    Read(dev, "while it leaves", 64, 5000);
    Read(other, "the second handle while it leaves", 64, 5000);
    Write(dev, "status while it is away", report, 64);
    hid_close(other);
    hid_close(dev);
    if (!WaitFor(kLoader)) return 1;
    Enumerate("in the loader");
    dev = hid_open(kVendor, kLoader, nullptr);
    if (dev == nullptr) {
        std::printf("open of the loader failed: %s\n", Error(nullptr).c_str());
        return 1;
    }
    Strings("loader strings", dev);
    // TX BSL version, locked: 3B 04.
    const unsigned char version[64] = {0x3F, 0x01, 0x19};
    Write(dev, "loader version", version, 64);
    Read(dev, "its answer", 64, 2000);
    hid_close(dev);
    hid_exit();
    std::printf("done\n");
    return 0;
}
