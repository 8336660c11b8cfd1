// The bounded wait of the update's watches: it ends when the state is
// reached, asks at its interval (no busy loop) and gives up at its limit.
#include <gtest/gtest.h>

#include <chrono>

#include "update/WaitUntil.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

struct Case {
    const char* name;
    int reachedAtQuestion;  // 0: never
    bool reached;
};

class WaitUntilTest : public testing::TestWithParam<Case> {};

TEST_P(WaitUntilTest, EndsWhenReachedOrAtItsLimit) {
    constexpr milliseconds kLimit{300};
    constexpr milliseconds kInterval{20};
    int questions = 0;
    const auto start = steady_clock::now();
    const bool reached = vexo::downloader::WaitUntil(kLimit, kInterval, [&] {
        ++questions;
        return questions == GetParam().reachedAtQuestion;
    });
    const auto waited = steady_clock::now() - start;
    EXPECT_EQ(reached, GetParam().reached);
    if (GetParam().reached) {
        EXPECT_EQ(questions, GetParam().reachedAtQuestion) << "no question after the state was reached";
        EXPECT_GE(waited, kInterval * (questions - 1)) << "a sleep between two questions";
    } else {
        EXPECT_GE(waited, kLimit);
        // A loaded machine asks less often, never more.
        EXPECT_LE(questions, kLimit / kInterval + 2) << "it sleeps between the questions";
    }
    EXPECT_LT(waited, kLimit + std::chrono::seconds(10)) << "never far past its limit";
}

INSTANTIATE_TEST_SUITE_P(Cases, WaitUntilTest,
                         testing::Values(Case{"AtOnce", 1, true}, Case{"AtTheThirdQuestion", 3, true},
                                         Case{"Never", 0, false}),
                         [](const testing::TestParamInfo<Case>& p) { return p.param.name; });

}  // namespace
