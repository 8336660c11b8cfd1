// Many keypads at once, in process: the log files' names, the lines, and
// the child processes (the program itself started without arguments, which
// prints its usage text and exits with 0).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "keypads/ChildProcesses.h"
#include "keypads/ManyKeypads.h"
#include "support/TestFiles.h"

namespace {

using namespace vexo::downloader;

// The complete output of a child started without arguments. Comparing a whole log with it also
// shows that no other child wrote into that log.
const std::string kUsage =
    "Program Usage: ZintalDownloaderUtility -p PRODUCT -f filename -r NUMBER \r\n"
    " ZintalDownloaderUtility -p PRODUCT -v\r\n";

// 2026-12-24 21:25:39.123 UTC.
const auto kTime = std::chrono::system_clock::time_point(std::chrono::milliseconds(1798147539123));

TEST(ManyKeypads, LogFilesAreNamedByPortAndTime) {
    // Characters such as '(', ')', '#', '/' and ':' each become one '_', while '.' and '-' stay.
    // So ")#" turns into two underscores: "USB(1)#USB" gives "USB_1__USB".
    const struct {
        std::string port;
        std::string name;
    } cases[] = {
        {"1-1.4", "ZintalDownloaderUtility-1-1.4-20261224T212539.123Z.log"},
        {"3-1", "ZintalDownloaderUtility-3-1-20261224T212539.123Z.log"},
        {"USB(1)#USB(4)/x:y", "ZintalDownloaderUtility-USB_1__USB_4__x_y-20261224T212539.123Z.log"},
    };
    for (const auto& c : cases) EXPECT_EQ(LogFileName(c.port, kTime), c.name) << c.port;
}

TEST(ManyKeypads, ALineNamesPortSerialNumberResultAndLog) {
    const struct {
        KeypadToUpdate keypad;
        std::string result;
        std::string log;
        std::string line;
    } cases[] = {
        {{"1-1.4", "SN-4711", "1.0"},
         "succeeded",
         "a.log",
         "Keypad at 1-1.4, serial number \"SN-4711\": succeeded, log a.log\r\n"},
        {{"2-1", "", ""}, "failed", "b.log", "Keypad at 2-1, serial number unknown: failed, log b.log\r\n"},
        {{"2-1", "A B", "1.0"},
         "not started: why",
         "",
         "Keypad at 2-1, serial number \"A B\": not started: why, log none\r\n"},
        {{"", "SN-4711", "1.0"},
         "not started: its USB port is unknown",
         "",
         "Keypad at an unknown USB port, serial number \"SN-4711\": not started: its USB port is unknown, log "
         "none\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(KeypadResultLine(c.keypad, c.result, c.log), c.line);
}

TEST(ManyKeypads, AResultSaysHowTheRunEnded) {
    using Way = ChildEnd::Way;
    // The last number of a ChildEnd depends on its way: an exit code for Exited, a signal number
    // for Signalled. Exit code 1 is success and 0 a plain failure; another code, such as 134, is
    // named in the text.
    const struct {
        ChildEnd end;
        std::string result;
    } cases[] = {
        {{0, Way::Exited, 1}, "succeeded"},
        {{0, Way::Exited, 0}, "failed"},
        {{0, Way::Exited, 134}, "failed (exit code 134)"},
        {{0, Way::Signalled, 9}, "failed (ended by signal 9)"},
        {{0, Way::Lost, 0}, "failed (its end is unknown)"},
    };
    for (const auto& c : cases) EXPECT_EQ(RunResult(c.end), c.result);
}

TEST(ManyKeypads, TheSummaryCountsBoth) {
    // The arguments are the successes and the failures; the total is their sum, here 3 + 1 = 4.
    EXPECT_EQ(SummaryLine(3, 1), "3 of 4 keypads succeeded, 1 failed\r\n");
    EXPECT_EQ(SummaryLine(0, 2), "0 of 2 keypads succeeded, 2 failed\r\n");
}

class Children : public testing::Test {
protected:
    // Declared before children, so it is destroyed after them and the folder outlasts the object
    // whose children log into it.
    vexotest::TempFolder folder;
    ChildProcesses children;
    std::string error;
};

TEST_F(Children, RunAtOnceEachIntoItsOwnLog) {
    const std::vector<std::string> logs = {folder.File("one.log"), folder.File("two.log"), folder.File("three.log")};
    for (std::size_t i = 0; i < logs.size(); ++i) {
        // Start gives the child's number, counted from 0 in the order of the starts; WaitForNext
        // later names the child by it.
        EXPECT_EQ(children.Start(ZINTAL_PROGRAM, {}, logs[i], error), i) << error;
    }
    std::set<std::size_t> ended;
    // Children may end in any order, so their numbers are collected in a set. A failed insert
    // means that one child was reported twice.
    while (children.running() > 0) {
        const ChildEnd end = children.WaitForNext();
        EXPECT_EQ(end.way, ChildEnd::Way::Exited);
        EXPECT_EQ(end.code, 0);
        EXPECT_TRUE(ended.insert(end.child).second) << "child " << end.child << " reported twice";
    }
    EXPECT_EQ(ended, (std::set<std::size_t>{0, 1, 2}));
    for (const auto& log : logs) EXPECT_EQ(vexotest::ReadWholeFile(log), kUsage) << log;
}

TEST_F(Children, AnExistingLogFileIsNeverReplaced) {
    const std::string log = folder.File("taken.log");
    {
        std::ofstream(log) << "someone's";
    }
    EXPECT_EQ(children.Start(ZINTAL_PROGRAM, {}, log, error), std::nullopt);
    EXPECT_NE(error.find("cannot create the log file " + log), std::string::npos) << error;
    EXPECT_EQ(vexotest::ReadWholeFile(log), "someone's");
    EXPECT_EQ(children.running(), 0u);
}

TEST_F(Children, AProgramThatCannotStartLeavesNoLog) {
    const std::string log = folder.File("none.log");
    EXPECT_EQ(children.Start(folder.File("no-such-program"), {}, log, error), std::nullopt);
    EXPECT_NE(error.find("cannot start"), std::string::npos) << error;
    // The failed start must not leave an empty log behind that looks like the record of a run.
    EXPECT_FALSE(std::filesystem::exists(log));
    EXPECT_EQ(children.running(), 0u);
}

TEST_F(Children, TheArgumentsArriveAsGiven) {
    // A value with a blank, quotes and backslashes is one argument: the
    // unrecognised-flag message shows it whole.
    const std::string odd = "-x \"a\\\\b\\\" c\\";
    const std::string log = folder.File("odd.log");
    // ASSERT, because without a started child there would be nothing for WaitForNext to report.
    // The value also ends in a backslash, which in a quoted command line could swallow the closing
    // quote.
    ASSERT_EQ(children.Start(ZINTAL_PROGRAM, {odd}, log, error), 0u) << error;
    const ChildEnd end = children.WaitForNext();
    EXPECT_EQ(end.code, 0);
    EXPECT_EQ(vexotest::ReadWholeFile(log), "flag not recognised " + odd + "\r\n" + kUsage);
}

}  // namespace
