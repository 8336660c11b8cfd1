// The Raw Input source against the system's own device list: under Wine its
// keyboard and mouse, which the probe must pass over.
#include <gtest/gtest.h>

#include "update/DeviceProbe.h"
#include "update/InputDeviceSource.h"
#include "support/StdoutCapture.h"

namespace {

using namespace vexo::downloader;

TEST(RawInputSource, ReadsEveryEntryOfTheSystemsList) {
    const auto source = MakePlatformInputDeviceSource();
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->Load(), InputDeviceSource::ListResult::OK);
    ASSERT_GE(source->Count(), 2u) << "the system lists no keyboard and mouse";
    for (std::size_t index = 0; index < source->Count(); ++index) {
        InputDeviceInfo info;
        info.is_hid = true;
        EXPECT_EQ(source->Read(index, info), InputDeviceSource::EntryResult::OK) << "entry " << index;
        EXPECT_FALSE(info.is_hid) << "entry " << index << " is a HID entry: vendor " << info.vendor_id;
    }
}

TEST(RawInputSource, TheProbePassesOverKeyboardAndMouse) {
    vexotest::StdoutCapture capture;
    EXPECT_EQ(ProbeDevice(), 0u);
    EXPECT_EQ(capture.Finish(), "Unable to find any devices with VID of 2047 \n");
}

}  // namespace
