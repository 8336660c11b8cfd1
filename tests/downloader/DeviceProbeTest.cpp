// The probe's messages and results over a scripted list of input devices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "update/DeviceProbe.h"
#include "update/InputDeviceSource.h"

namespace {

using namespace vexo::downloader;

using List = InputDeviceSource::ListResult;
using Entry = InputDeviceSource::EntryResult;

// Drives ProbeDevice with a scripted device list and checks the returned product id, the exact
// text on standard output and the number of entries read. ScriptedSource answers Load with the
// row's list result and Read with the outcome scripted for that entry, counting the calls. The
// count shows where the scan stopped, which the result alone would not tell.
struct ScriptedEntry {
    Entry read = Entry::OK;
    InputDeviceInfo info;
};

class ScriptedSource final : public InputDeviceSource {
public:
    ScriptedSource(List listResult, std::vector<ScriptedEntry> script) : list(listResult), entries(std::move(script)) {}
    ListResult Load() override { return list; }
    // Entries count only under a list result of OK; with any other result the source looks empty.
    std::size_t Count() const override { return list == List::OK ? entries.size() : 0; }
    // Fills info only when the entry's outcome is OK, so after a failure the caller still has
    // whatever info held before. The call is counted first, failures included, and at() throws if
    // the probe asks for an index beyond the script.
    EntryResult Read(std::size_t index, InputDeviceInfo& info) override {
        ++reads;
        if (entries.at(index).read == Entry::OK) {
            info = entries[index].info;
        }
        return entries[index].read;
    }
    int reads = 0;

private:
    List list;
    std::vector<ScriptedEntry> entries;
};

ScriptedEntry Hid(std::uint16_t vendor, std::uint16_t product) { return {Entry::OK, {true, vendor, product}}; }
ScriptedEntry NotHid(std::uint16_t vendor, std::uint16_t product) { return {Entry::OK, {false, vendor, product}}; }
// The ids are those of a wanted device, yet Read does not hand them out for a failing outcome, so
// this entry cannot produce a match.
ScriptedEntry Failing(Entry how) { return {how, {true, 0x2047, 0x09BF}}; }

struct ProbeCase {
    const char* name;
    List list;
    std::vector<ScriptedEntry> entries;
    std::uint32_t result;
    std::string printed;
    int reads;  // entries looked at
};

void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

const std::string kNotFound = "Unable to find any devices with VID of 2047 \n";

// The first two lines give both ids in decimal, so 0x2047 appears as 8263 and 0x09BF as 2495. The
// last line mixes the bases: the vendor is in hexadecimal digits, the product in decimal, as in
// "VID: 2047 PID: 2495".
std::string Found(unsigned productId) {
    const std::string id = std::to_string(productId);
    return "Vendor Id:8263\nProduct Id:" + id + "\nDevice manager: found device with VID: 2047 PID: " + id + "\n";
}

class Probe : public testing::TestWithParam<ProbeCase> {};

TEST_P(Probe, ReportsAndReturns) {
    const ProbeCase& c = GetParam();
    ScriptedSource source(c.list, c.entries);
    testing::internal::CaptureStdout();
    const std::uint32_t result = ProbeDevice(source);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    EXPECT_EQ(result, c.result);
    // Tells a scan that stops at its match from one that runs on: FirstOfTwoWins scripts two
    // entries and expects one read.
    EXPECT_EQ(source.reads, c.reads);
}

// A result of 0 means that nothing was found, so a device with product id 0 cannot end the scan:
// its two id lines are printed, and the next entry, 0x09BF, is returned after two reads. A device
// of the vendor that is not HID prints nothing of its own. Each failing entry prints its message
// and the scan moves on, so four failures followed by a loader still return 0x0200 after five
// reads.
INSTANTIATE_TEST_SUITE_P(
    DeviceProbe, Probe,
    testing::Values(
        ProbeCase{"NoDevices", List::NO_DEVICES, {}, 0, "ERR: 0 Devices?", 0},
        ProbeCase{"EmptyList", List::OK, {}, 0, "ERR: 0 Devices?", 0},
        ProbeCase{"NoMemoryForList", List::NO_MEMORY, {}, 0, "ERR: Could not allocate memory for Device List.", 0},
        ProbeCase{"ListUnreadable", List::LIST_UNREADABLE, {}, 0, "ERR: Could not get device list.", 0},
        ProbeCase{"Application", List::OK, {Hid(0x046D, 0xC52B), Hid(0x2047, 0x09BF)}, 0x09BF, Found(2495), 2},
        ProbeCase{"Loader", List::OK, {Hid(0x2047, 0x0200)}, 0x0200, Found(512), 1},
        ProbeCase{"FirstOfTwoWins", List::OK, {Hid(0x2047, 0x0200), Hid(0x2047, 0x09BF)}, 0x0200, Found(512), 1},
        ProbeCase{"OtherVendorsOnly", List::OK, {Hid(0x046D, 0xC52B), Hid(0x0951, 0x16E4)}, 0, kNotFound, 2},
        ProbeCase{"KeyboardOfOurVendorSkipped", List::OK, {NotHid(0x2047, 0x09BF)}, 0, kNotFound, 1},
        ProbeCase{"ProductZeroScanGoesOn",
                  List::OK,
                  {Hid(0x2047, 0), Hid(0x2047, 0x09BF)},
                  0x09BF,
                  "Vendor Id:8263\nProduct Id:0\n" + Found(2495),
                  2},
        ProbeCase{"ProductZeroOnly", List::OK, {Hid(0x2047, 0)}, 0, "Vendor Id:8263\nProduct Id:0\n" + kNotFound, 1},
        ProbeCase{"EntryFailuresMoveOn",
                  List::OK,
                  {Failing(Entry::NAME_LENGTH_FAILED), Failing(Entry::NAME_MEMORY_FAILED), Failing(Entry::NAME_FAILED),
                   Failing(Entry::INFO_FAILED), Hid(0x2047, 0x0200)},
                  0x0200,
                  "ERR: Unable to get Device Name character count.. Moving to next device.\n\n"
                  "ERR: Unable to allocate memory for Device Name.. Moving to next device.\n\n"
                  "ERR: Unable to get Device Name.. Moving to next device.\n\n"
                  "ERR: Unable to read Device Info.. Moving to next device.\n\n" +
                      Found(512),
                  5},
        ProbeCase{"UnreadableWantedDeviceSkipped",
                  List::OK,
                  {Failing(Entry::INFO_FAILED)},
                  0,
                  "ERR: Unable to read Device Info.. Moving to next device.\n\n" + kNotFound,
                  1}),
    [](const testing::TestParamInfo<ProbeCase>& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
