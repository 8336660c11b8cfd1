// The loader link's reading of input reports, and the texts of its results.
#include <gtest/gtest.h>

#include <vector>

#include "bsl/LoaderLink.h"
#include "bsl/LoaderResult.h"

namespace {

using vexo::bsl::Bytes;
using vexo::bsl::LoaderOutcome;
using vexo::bsl::LoaderResult;

// The count is the return value of a read: negative is a failed read, 0 a time-out, and 1 too
// short for the report id and the length byte. The length byte is limited by what was read: with
// count 4 and length 9, two bytes follow the header, so the core is 3A 01.
TEST(CoreOfReportTest, TellsATimeOutAFailedReadAndAMalformedReport) {
    struct Case {
        const char* name;
        int count;
        Bytes report;
        LoaderOutcome outcome;
        Bytes core;
    };
    const std::vector<Case> cases = {
        {"Message", 64, {0x3F, 0x02, 0x3B, 0x05}, LoaderOutcome::kOk, {0x3B, 0x05}},
        {"LengthBeyondTheRead", 4, {0x3F, 0x09, 0x3A, 0x01}, LoaderOutcome::kOk, {0x3A, 0x01}},
        {"EmptyCore", 2, {0x3F, 0x00}, LoaderOutcome::kOk, {}},
        {"TimeOut", 0, {}, LoaderOutcome::kTimeOut, {}},
        {"ReadFailed", -1, {}, LoaderOutcome::kDeviceGone, {}},
        {"OneByte", 1, {0x3F}, LoaderOutcome::kMalformedReport, {}},
        {"OtherReportId", 64, {0x3E, 0x02, 0x3B, 0x00}, LoaderOutcome::kMalformedReport, {}},
    };
    for (const Case& c : cases) {
        Bytes report = c.report;
        // The counts go up to 64 while the cases list at most four bytes, so the buffer is padded
        // to keep a read of count bytes inside it.
        report.resize(64);
        const vexo::bsl::Received received = vexo::bsl::CoreOfReport(c.count, report.data());
        EXPECT_EQ(received.outcome, c.outcome) << c.name;
        EXPECT_EQ(received.core, c.core) << c.name;
    }
}

// The message byte appears in the text for kLoaderMessage alone. A byte without a known meaning,
// here 0x09, still gets its number and a general phrase.
TEST(DescribeTest, NamesTheOutcomeAndTheLoadersMessage) {
    EXPECT_EQ(Describe(LoaderResult{LoaderOutcome::kLoaderMessage, 0x05}),
              "the loader's message 0x05 (password error)");
    EXPECT_EQ(Describe(LoaderResult{LoaderOutcome::kLoaderMessage, 0x04}), "the loader's message 0x04 (BSL locked)");
    EXPECT_EQ(Describe(LoaderResult{LoaderOutcome::kLoaderMessage, 0x09}),
              "the loader's message 0x09 (a message byte the protocol does not define)");
    EXPECT_EQ(Describe(LoaderResult{LoaderOutcome::kTimeOut}), "time-out: no answer");
    EXPECT_EQ(Describe(LoaderResult{LoaderOutcome::kDeviceGone}), "the read failed: device gone");
}

}  // namespace
