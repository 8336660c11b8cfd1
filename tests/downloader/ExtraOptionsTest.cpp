// The options added to the original command line, taken out before the
// original parsing: where they are recognised, and what stays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "options/ExtraOptions.h"

namespace {

using namespace vexo::downloader;

struct Case {
    const char* name;
    std::vector<std::string> arguments;  // after the program name
    bool watch;
    std::vector<std::string> rest;  // after the program name
};

class ExtraOptionsTest : public testing::TestWithParam<Case> {};

TEST_P(ExtraOptionsTest, TakesOnlyTheWholeOptionWhereAnOptionStands) {
    std::vector<const char*> argv = {"ZintalDownloaderUtility"};
    for (const std::string& argument : GetParam().arguments) argv.push_back(argument.c_str());
    ExtraOptions extra;
    const std::vector<const char*> rest = TakeExtraOptions(static_cast<int>(argv.size()), argv.data(), extra);
    EXPECT_EQ(extra.watch_keypad, GetParam().watch);
    ASSERT_FALSE(rest.empty());
    EXPECT_STREQ(rest.front(), "ZintalDownloaderUtility");
    EXPECT_EQ(std::vector<std::string>(rest.begin() + 1, rest.end()), GetParam().rest);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtraOptionsTest,
    testing::Values(
        Case{"None", {}, false, {}},
        Case{"OriginalOptionsLeftWhole", {"-p", "ZINTAL", "-v"}, false, {"-p", "ZINTAL", "-v"}},
        Case{"LetterFirst", {"-w", "-p", "ZINTAL", "-f", "fw.txt"}, true, {"-p", "ZINTAL", "-f", "fw.txt"}},
        Case{"WordLast", {"-p", "ZINTAL", "-f", "fw.txt", "--watch"}, true, {"-p", "ZINTAL", "-f", "fw.txt"}},
        Case{"Alone", {"--watch"}, true, {}},
        // Other spellings are the original parsing's to report.
        Case{"OtherSpellings", {"-watch", "-W", "--w", "-w2"}, false, {"-watch", "-W", "--w", "-w2"}},
        // The values of -p and -f are taken as they stand.
        Case{"ValuesOfPAndF", {"-p", "-w", "-f", "--watch"}, false, {"-p", "-w", "-f", "--watch"}},
        Case{"ValueOfALongP", {"-product", "-w", "-v"}, false, {"-product", "-w", "-v"}},
        Case{"AfterAValueOfP", {"-p", "-f", "-w"}, true, {"-p", "-f"}},
        // Those of -r and -e are examined in their own turn, as
        // the original options they are.
        Case{"ValuesOfRAndE", {"-r", "-w", "-e", "--watch"}, false, {"-r", "-w", "-e", "--watch"}},
        Case{"ValueOfRThatIsP", {"-r", "-p", "-w"}, false, {"-r", "-p", "-w"}},
        Case{"AfterANumber", {"-r", "5", "-w"}, true, {"-r", "5"}}),
    [](const testing::TestParamInfo<Case>& p) { return p.param.name; });

// --report takes the next argument as it stands; --dry-run and --station
// stand alone; none of them is the value of an original option.
TEST(ExtraOptionsWithValues, ReportTakesItsValueAsItStands) {
    const struct {
        std::vector<std::string> arguments;
        std::string report;
        bool dryRun;
        bool station;
        std::vector<std::string> rest;
        std::string error;
    } cases[] = {
        {{"--report", "-v", "--dry-run", "-p", "ZINTAL"}, "-v", true, false, {"-p", "ZINTAL"}, ""},
        {{"-p", "--report", "-f", "--station", "--station"},
         "",
         false,
         true,
         {"-p", "--report", "-f", "--station"},
         ""},
        {{"-r", "--dry-run", "-e", "--report", "x"}, "", false, false, {"-r", "--dry-run", "-e", "--report", "x"}, ""},
        {{"-v", "--report"}, "", false, false, {"-v"}, "--report needs a value: the file to append the records to"},
        {{"--report", "a", "--report", "b"}, "a", false, false, {}, "--report is given twice"},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv = {"ZintalDownloaderUtility"};
        for (const std::string& argument : c.arguments) argv.push_back(argument.c_str());
        ExtraOptions extra;
        const std::vector<const char*> rest = TakeExtraOptions(static_cast<int>(argv.size()), argv.data(), extra);
        const std::string line = testing::PrintToString(c.arguments);
        EXPECT_EQ(extra.report_file, c.report) << line;
        EXPECT_EQ(extra.dry_run, c.dryRun) << line;
        EXPECT_EQ(extra.station, c.station) << line;
        EXPECT_EQ(std::vector<std::string>(rest.begin() + 1, rest.end()), c.rest) << line;
        EXPECT_EQ(extra.error, c.error) << line;
    }
}

}  // namespace
