// The option table, the limits and hostile argument lists, in process.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "options/CommandLine.h"

namespace {

using namespace vexo::downloader;

// An argument list laid out as exactly as the process gets it, each text and
// the list itself in allocations of their exact size, so that the address
// sanitizer catches any read beyond them. The list has no closing null entry
// unless asked for.
class ArgumentList {
public:
    // The count is one above the number of arguments because the program name takes index 0. A
    // closing null adds a slot to the list but is not counted: two arguments give argc 3 and a
    // list of three or four pointers.
    explicit ArgumentList(const std::vector<std::string>& arguments, bool closingNull = false)
        : count(static_cast<int>(arguments.size()) + 1),
          list(new const char*[arguments.size() + 1 + (closingNull ? 1 : 0)]) {
        texts.push_back(Copy("ZintalDownloaderUtility"));
        for (const auto& argument : arguments) {
            texts.push_back(Copy(argument));
        }
        // The list only borrows these pointers; texts owns the character arrays. What argv()
        // returns is therefore valid only while this object lives.
        for (std::size_t i = 0; i < texts.size(); ++i) {
            list[i] = texts[i].get();
        }
        if (closingNull) {
            list[texts.size()] = nullptr;
        }
    }
    int argc() const { return count; }
    const char* const* argv() const { return list.get(); }

private:
    // The extra byte holds the terminator, so even an empty text gets an allocation of one byte,
    // and reading one byte past the terminator is already outside it.
    static std::unique_ptr<char[]> Copy(const std::string& text) {
        auto copy = std::make_unique<char[]>(text.size() + 1);
        std::memcpy(copy.get(), text.c_str(), text.size() + 1);
        return copy;
    }
    int count;
    std::vector<std::unique_ptr<char[]>> texts;
    std::unique_ptr<const char*[]> list;
};

struct Parsed {
    int result = 0;
    // Starts with the defaults of DownloaderOptions, so an option that the list does not give
    // shows up with its default. The table expects 2 retries and a delay of 3 seconds in that
    // case.
    DownloaderOptions options;
    std::string printed;
};

// Runs one parse with a list that has no closing null. Standard output is captured around the call
// alone, and the capture must be ended before the next one starts, because GoogleTest allows a
// single capture of standard output at a time.
Parsed Parse(const std::vector<std::string>& arguments) {
    const ArgumentList list(arguments);
    Parsed parsed;
    testing::internal::CaptureStdout();
    parsed.result =
        ParseCommandLine(list.argc(), list.argv(), parsed.options.product, parsed.options.file_name,
                         parsed.options.version_only, parsed.options.retry_count, parsed.options.delay_seconds);
    parsed.printed = testing::internal::GetCapturedStdout();
    return parsed;
}

struct OptionCase {
    const char* name;
    std::vector<std::string> arguments;
    bool accepted;
    std::string product;
    std::string file_name;
    std::int32_t version_only;
    std::int32_t retry_count;
    std::int32_t delay_seconds;
    std::string printed;
};

void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

class OptionTable : public testing::TestWithParam<OptionCase> {};

TEST_P(OptionTable, SetsFieldsAndReports) {
    const OptionCase& c = GetParam();
    const Parsed parsed = Parse(c.arguments);
    // Only zero against nonzero is compared, so a refusal may return any nonzero result; the
    // message shows which one it was.
    EXPECT_EQ(parsed.result == 0, c.accepted) << "result " << parsed.result;
    EXPECT_EQ(parsed.printed, c.printed);
    // For a refused list only the result and the printed text are checked. The option values in
    // such a row are not compared with anything.
    if (c.accepted) {
        EXPECT_EQ(parsed.options.product, c.product);
        EXPECT_EQ(parsed.options.file_name, c.file_name);
        EXPECT_EQ(parsed.options.version_only, c.version_only);
        EXPECT_EQ(parsed.options.retry_count, c.retry_count);
        EXPECT_EQ(parsed.options.delay_seconds, c.delay_seconds);
    }
}

// The longest texts that the table expects to be accepted: 49 characters for a product and 199 for
// a file name. The rows for 50 and 200 append one character to these and expect a refusal.
const std::string k49(49, 'P');
const std::string k199(199, 'F');

// An unknown flag is reported and the scan goes on: after -P the file name is still read. Numbers
// come through without the limits of ApplyOptionLimits, so 250 retries and a delay of 60 stay as
// given. A number may have 11 characters but not 12, even if the extra ones are leading zeros, and
// 99999999999 fits that length but ends at 2147483647. A flag that lacks its value at the end
// refuses the whole list, although the options before it were complete.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, OptionTable,
    testing::Values(
        OptionCase{"NoArguments", {}, false, "", "", 0, 2, 3, ""},
        OptionCase{"ProductOnly", {"-p", "ZINTAL"}, false, "", "", 0, 2, 3, ""},
        OptionCase{"ThreeOptions", {"-p", "ZINTAL", "-f", "fw.txt", "-v"}, false, "", "", 0, 2, 3, ""},
        OptionCase{"VersionOnly", {"-p", "ZINTAL", "-v"}, true, "ZINTAL", "", 1, 2, 3, ""},
        OptionCase{"UpdateWithDefaults", {"-p", "ZINTAL", "-f", "fw.txt"}, true, "ZINTAL", "fw.txt", 0, 2, 3, ""},
        OptionCase{"UnknownFlagInMiddle",
                   {"-p", "ZINTAL", "-x", "-f", "fw.txt"},
                   true,
                   "ZINTAL",
                   "fw.txt",
                   0,
                   2,
                   3,
                   "flag not recognised -x\r\n"},
        OptionCase{"UnknownFlagFirst",
                   {"-x", "-p", "ZINTAL", "-f", "fw.txt"},
                   false,
                   "",
                   "",
                   0,
                   2,
                   3,
                   "flag not recognised -x\r\n"},
        OptionCase{"RetryOnly", {"-r", "5"}, true, "", "", 0, 5, 3, ""},
        OptionCase{"LongOptionNames", {"-product", "ZINTAL", "-file", "fw.txt"}, true, "ZINTAL", "fw.txt", 0, 2, 3, ""},
        OptionCase{
            "CapitalP", {"-P", "ZINTAL", "-f", "fw.txt"}, true, "", "fw.txt", 0, 2, 3, "flag not recognised -P\r\n"},
        OptionCase{"NumbersAboveLimits",
                   {"-p", "ZINTAL", "-f", "fw.txt", "-r", "250", "-e", "60"},
                   true,
                   "ZINTAL",
                   "fw.txt",
                   0,
                   250,
                   60,
                   ""},
        OptionCase{"RetryZero", {"-p", "ZINTAL", "-f", "fw.txt", "-r", "0"}, true, "ZINTAL", "fw.txt", 0, 0, 3, ""},
        OptionCase{
            "RetryNotANumber", {"-p", "ZINTAL", "-f", "fw.txt", "-r", "abc"}, true, "ZINTAL", "fw.txt", 0, 0, 3, ""},
        OptionCase{"NumberLeadingDigits",
                   {"-p", "ZINTAL", "-f", "fw.txt", "-e", "+7s", "-r", "12x3"},
                   true,
                   "ZINTAL",
                   "fw.txt",
                   0,
                   12,
                   7,
                   ""},
        OptionCase{"ProductValueLooksLikeFlag", {"-p", "-v", "-f", "fw.txt"}, true, "-v", "fw.txt", 0, 2, 3, ""},
        OptionCase{"LoneDash", {"-"}, false, "", "", 0, 2, 3, "flag not recognised -\r\n"},
        // A negative value is also examined as an argument of its own.
        OptionCase{"NegativeRetry",
                   {"-p", "ZINTAL", "-r", "-5", "-f", "fw.txt"},
                   true,
                   "ZINTAL",
                   "fw.txt",
                   0,
                   -5,
                   3,
                   "flag not recognised -5\r\n"},
        OptionCase{"EmptyArgumentsIgnored", {"", "-p", "", "-v", ""}, true, "", "", 1, 2, 3, ""},
        OptionCase{"ValueMissingAtEnd", {"-v", "-p"}, false, "", "", 0, 2, 3, ""},
        OptionCase{"FileMissingAtEnd", {"-p", "ZINTAL", "-f"}, false, "", "", 0, 2, 3, ""},
        OptionCase{"RetryMissingAtEnd", {"-p", "ZINTAL", "-v", "-r"}, false, "", "", 0, 2, 3, ""},
        OptionCase{"DelayMissingAtEnd", {"-p", "ZINTAL", "-v", "-e"}, false, "", "", 0, 2, 3, ""},
        OptionCase{"ProductOf49", {"-p", k49, "-v"}, true, k49, "", 1, 2, 3, ""},
        OptionCase{"ProductOf50", {"-p", k49 + "P", "-v"}, false, "", "", 0, 2, 3, ""},
        OptionCase{"FileOf199", {"-p", "ZINTAL", "-f", k199}, true, "ZINTAL", k199, 0, 2, 3, ""},
        OptionCase{"FileOf200", {"-p", "ZINTAL", "-f", k199 + "F"}, false, "", "", 0, 2, 3, ""},
        OptionCase{"NumberOf11", {"-p", "ZINTAL", "-v", "-e", "00000000019"}, true, "ZINTAL", "", 1, 2, 19, ""},
        OptionCase{"NumberOf12", {"-p", "ZINTAL", "-v", "-e", "000000000019"}, false, "", "", 0, 2, 3, ""},
        OptionCase{"NumberBeyond32Bits",
                   {"-p", "ZINTAL", "-v", "-r", "99999999999"},
                   true,
                   "ZINTAL",
                   "",
                   1,
                   2147483647,
                   3,
                   ""},
        OptionCase{"NonAsciiFlag",
                   {"-p", "\xc3\x84", "-\xff\xfe", "-v"},
                   true,
                   "\xc3\x84",
                   "",
                   1,
                   2,
                   3,
                   "flag not recognised -\xff\xfe\r\n"}),
    [](const testing::TestParamInfo<OptionCase>& testInfo) { return std::string(testInfo.param.name); });

struct NumberCase {
    const char* text;
    std::int32_t value;
};

// One optional sign is taken, then digits up to the first other character: "3.9" gives 3, and
// "--4" gives 0 because the second minus is no digit. Leading blanks are not skipped, unlike in
// strtol, so " 5" gives 0. Values outside 32 bits end at the nearer limit.
TEST(ParseLeadingNumber, ReadsSignAndDigitsOnly) {
    // The lowest value is written as -2147483647 - 1 because C++ has no negative literals:
    // 2147483648 would exceed a 32-bit int before the minus is applied.
    const NumberCase cases[] = {
        {"0", 0},
        {"42", 42},
        {"-17", -17},
        {"+8", 8},
        {"", 0},
        {"-", 0},
        {"abc", 0},
        {" 5", 0},
        {"3.9", 3},
        {"--4", 0},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", 2147483647},
        {"-99999999999", -2147483647 - 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseLeadingNumber(c.text), c.value) << '"' << c.text << '"';
    }
}

// The first two values go in, and the two ending in Held are what must come out.
struct LimitCase {
    std::int32_t retry, delay, retryHeld, delayHeld;
};

// Retries are held to 0 through 100 and the delay to 0 through 20, each independently of the
// other: 250 and 60 become 100 and 20, -5 and -1 become 0 and 0. The edges themselves stay as they
// are, and the last row puts the two fields at opposite ends of the 32-bit range.
TEST(ApplyOptionLimits, HoldsBothWithinRange) {
    const LimitCase cases[] = {
        {250, 60, 100, 20}, {100, 20, 100, 20}, {101, 21, 100, 20}, {0, 0, 0, 0},
        {1, 1, 1, 1},       {-5, -1, 0, 0},     {2, 3, 2, 3},       {-2147483647 - 1, 2147483647, 0, 20},
    };
    for (const auto& c : cases) {
        DownloaderOptions options;
        options.retry_count = c.retry;
        options.delay_seconds = c.delay;
        ApplyOptionLimits(options);
        EXPECT_EQ(options.retry_count, c.retryHeld) << c.retry;
        EXPECT_EQ(options.delay_seconds, c.delayHeld) << c.delay;
    }
}

// Lists drawn at random (from a fixed seed) from the texts a careless or
// hostile caller might pass: whatever the list, parsing stays inside it and
// leaves both text fields terminated within their size.
TEST(ParseCommandLine, HostileListsStayInBounds) {
    // Mixes valid flags, broken ones, numbers beyond 32 bits, bytes above 0x7F, and texts just
    // within and just over the accepted lengths. Flags and values are drawn alike, so a flag often
    // lands where a value is expected.
    const std::vector<std::string> pool = {"",
                                           "-",
                                           "--",
                                           "-p",
                                           "-f",
                                           "-r",
                                           "-e",
                                           "-v",
                                           "-x",
                                           "p",
                                           "ZINTAL",
                                           "-2147483649",
                                           "99999999999999999999",
                                           "\xff",
                                           "-\x80",
                                           std::string(49, 'a'),
                                           std::string(50, 'b'),
                                           std::string(199, 'c'),
                                           std::string(200, 'd'),
                                           std::string(100000, '-'),
                                           "-r-",
                                           "-e+",
                                           "+",
                                           "\t",
                                           "-\t"};
    // The standard fixes the output of mt19937 for a given seed, and the draws below use the
    // remainder instead of a library distribution, whose results may differ between
    // implementations. A failing round therefore comes back on the next run.
    std::mt19937 random(20240303);
    // One capture spans all rounds, because unknown flags print a line each; the text is dropped
    // at the end.
    testing::internal::CaptureStdout();
    for (int round = 0; round < 3000; ++round) {
        // Gives 0 to 11 arguments, so argc runs from 1 to 12 with the program name.
        std::vector<std::string> arguments(random() % 12);
        for (auto& argument : arguments) {
            argument = pool[random() % pool.size()];
        }
        // Even rounds close the list with a null entry as a process would get it. Odd rounds leave
        // it out, so code that looks for the null instead of counting to argc reads past the
        // allocation.
        const ArgumentList list(arguments, round % 2 == 0);
        DownloaderOptions options;
        // The result is ignored on purpose of the checks below, which must hold for accepted and
        // refused lists alike.
        ParseCommandLine(list.argc(), list.argv(), options.product, options.file_name, options.version_only,
                         options.retry_count, options.delay_seconds);
        // strnlen returns the given size when it finds no terminator within it, so a strictly
        // smaller length proves that the field is terminated.
        ASSERT_LT(strnlen(options.product, kProductFieldSize), kProductFieldSize);
        ASSERT_LT(strnlen(options.file_name, kFileNameFieldSize), kFileNameFieldSize);
        ASSERT_TRUE(options.version_only == 0 || options.version_only == 1);
    }
    testing::internal::GetCapturedStdout();
}

// Covers the two smallest inputs: a count of 0 with a null list, which must be refused without
// reading the list, and the program name alone.
TEST(ParseCommandLine, NoListAtAll) {
    DownloaderOptions options;
    EXPECT_NE(ParseCommandLine(0, nullptr, options.product, options.file_name, options.version_only,
                               options.retry_count, options.delay_seconds),
              0);
    // Holds exactly one pointer and no closing null, so argc is the only sign of where the list
    // ends.
    const char* const onlyName[] = {"ZintalDownloaderUtility"};
    EXPECT_NE(ParseCommandLine(1, onlyName, options.product, options.file_name, options.version_only,
                               options.retry_count, options.delay_seconds),
              0);
}

}  // namespace
