// When hidapi's hid_exit runs, over sequences of the calls that open and
// close devices and ask for it.
#include <gtest/gtest.h>

#include <string>

#include "library/HidapiLifetime.h"

namespace {

struct Sequence {
    const char* name;
    const char* calls;  // i: hid_init, o: an open, c: a close, x: hid_exit
    const char* exits;  // per call, '1' where hidapi's hid_exit runs
};

class Lifetime : public testing::TestWithParam<Sequence> {};

TEST_P(Lifetime, RunsHidapisExitOnlyWithNothingOpen) {
    vexo::HidapiLifetime lifetime;
    std::string exits;
    for (const char* call = GetParam().calls; *call != '\0'; ++call) {
        bool exitNow = false;
        if (*call == 'i') lifetime.Initialised();
        if (*call == 'o') lifetime.Opened();
        if (*call == 'c') exitNow = lifetime.Closed();
        if (*call == 'x') exitNow = lifetime.ExitAsked();
        exits += exitNow ? '1' : '0';
    }
    EXPECT_EQ(exits, GetParam().exits);
}

INSTANTIATE_TEST_SUITE_P(Calls, Lifetime,
                         testing::Values(Sequence{"ExitWithNothingOpen", "x", "1"},
                                         Sequence{"LoneObjectClosesThenExits", "ocx", "001"},
                                         Sequence{"ExitPutOffUntilTheLastClose", "ooxcc", "00001"},
                                         Sequence{"OneOfTwoObjectsCloses", "oocxo", "00000"},
                                         Sequence{"InitAfterAnExitPutOff", "oxic", "0000"},
                                         Sequence{"CallersDeviceOutlivesAnObject", "oocxc", "00001"}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
