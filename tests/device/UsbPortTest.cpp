// The USB port of a keypad from its hidapi path, over virtual keypads whose
// libudev answers come from the simulator.
#include <gtest/gtest.h>

#include <hidapi.h>

#include <string>
#include <vector>

#include "support/Environment.h"
#include "support/TestFiles.h"
#include "device/UsbPort.h"
#include "sim/VexoSim.h"

namespace {

// Creates three simulator devices with state files in a temporary folder, names them in one
// environment variable as a colon-separated list, and asks UsbPortOf for the port behind each
// path. The place in that list decides the port, so the second device is at 1-1.2. The constructor
// sets the variable, so it is in place before a test body enumerates.
class UsbPortTest : public testing::Test {
protected:
    UsbPortTest() {
        devices.push_back(vexosim::Device::Create(folder.File("first.state")));
        devices.push_back(vexosim::Device::CreateBlank(folder.File("loader.state")));
        devices.push_back(vexosim::Device::Create(folder.File("third.state")));
        vexotest::SetEnvironment(vexosim::kStateVariable,
                                 devices[0].path() + ":" + devices[1].path() + ":" + devices[2].path());
    }

    // Declared before devices and so destroyed after them: the folder object outlives the devices
    // whose state files lie in it.
    vexotest::TempFolder folder;
    std::vector<vexosim::Device> devices;
};

TEST_F(UsbPortTest, EachKeypadHasThePortOfItsPlaceOnTheBus) {
    // Product id 0 is hidapi's wildcard, so the list is narrowed by vendor only.
    hid_device_info* list = hid_enumerate(vexosim::kVendorId, 0);
    std::vector<std::string> ports;
    for (const hid_device_info* d = list; d != nullptr; d = d->next) ports.push_back(vexo::UsbPortOf(d->path));
    // Freed only after the loop, since each d->path belongs to the list.
    hid_free_enumeration(list);
    EXPECT_EQ(ports, (std::vector<std::string>{"1-1.1", "1-1.2", "1-1.3"}));
}

TEST_F(UsbPortTest, APortStaysThroughAPowerCycleAndGoesWithTheKeypad) {
    devices[1].Unplug();
    EXPECT_EQ(vexo::UsbPortOf(devices[1].path()), "");
    devices[1].Plug();
    EXPECT_EQ(vexo::UsbPortOf(devices[1].path()), "1-1.2");
}

TEST_F(UsbPortTest, OtherPathsArePassedToLibudev) {
    for (const std::string& path :
         std::vector<std::string>{"/dev/hidraw-that-is-not-there", "", folder.File("unlisted.state")})
        EXPECT_EQ(vexo::UsbPortOf(path), "") << path;
}

}  // namespace
