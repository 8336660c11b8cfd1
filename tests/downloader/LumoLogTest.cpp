// The log facility: its file name, time stamp and file operations.
#include <gtest/gtest.h>

#include <cstdlib>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "log/LumoLog.h"
#include "support/TestFiles.h"

namespace {

using LumoTools::FileLog;
using LumoTools::FileLogImpl;
using LumoTools::GeneralLogControl;

// Binary mode keeps "\r\n" as two bytes, so the tests can compare line ends exactly. A file that
// cannot be opened reads as an empty string, the same as an empty file.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class LogFile : public testing::Test {
protected:
    vexotest::TempFolder folder;
    // Built from folder, so it has to be declared after it: members are initialised in the order
    // of their declaration.
    const std::filesystem::path directory{folder.path()};
};

TEST(FileLogImpl, EmptyNameGivesLogTxtOtherNamesStay) {
    EXPECT_EQ(FileLogImpl("").FileName(), "log.txt");
    EXPECT_EQ(FileLogImpl("run/other.log").FileName(), "run/other.log");
    FileLog log("");
    EXPECT_EQ(log.GetImpl().FileName(), "log.txt");
}

TEST(GeneralLogControl, EnabledByTheLogAndSwitchable) {
    FileLog log("");
    GeneralLogControl& control = log.GetControl();
    // No Enable call comes first: constructing the FileLog already switched its control on. The
    // arguments 0, 7 and -1 show that the switch decides here, not the number passed.
    EXPECT_TRUE(control.IsEnabled(0));
    control.Disable();
    EXPECT_FALSE(control.IsEnabled(7));
    control.Enable();
    EXPECT_TRUE(control.IsEnabled(-1));
}

TEST_F(LogFile, ConstructionTouchesNoFile) {
    {
        FileLog log((directory / "log.txt").string());
    }
    EXPECT_TRUE(std::filesystem::is_empty(directory));
}

TEST_F(LogFile, WritesAppendBackToBackAndClearEmpties) {
    FileLogImpl log((directory / "log.txt").string());
    EXPECT_TRUE(log.Write("first"));
    EXPECT_TRUE(log.Write("second\r\n"));
    // Write adds neither a separator nor a line end: "first" and "second\r\n" meet without a gap.
    EXPECT_EQ(ReadAll(directory / "log.txt"), "firstsecond\r\n");
    log.Clear();
    EXPECT_EQ(ReadAll(directory / "log.txt"), "");
    EXPECT_TRUE(log.Write("third"));
    EXPECT_EQ(ReadAll(directory / "log.txt"), "third");
}

TEST_F(LogFile, ClearCreatesAMissingFile) {
    FileLogImpl log((directory / "new.log").string());
    log.Clear();
    EXPECT_TRUE(std::filesystem::exists(directory / "new.log"));
    EXPECT_EQ(std::filesystem::file_size(directory / "new.log"), 0u);
}

TEST_F(LogFile, WriteToAnUnopenableFileStillSucceeds) {
    FileLogImpl log((directory / "missing-folder" / "log.txt").string());
    // The parent folder does not exist, so the file cannot be opened. A true result therefore does
    // not tell a caller that the text was stored, and Write creates no folders.
    EXPECT_TRUE(log.Write("lost"));
    EXPECT_FALSE(std::filesystem::exists(directory / "missing-folder"));
}

std::string Stamp(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    return LumoTools::FormatTimeStamp(local);
}

TEST(FileLogImpl, TimeStampOfAKnownMoment) {
    std::tm moment{};
    // tm_year counts from 1900 and tm_mon from 0, so the fields 124 and 2 are printed as 2024 and
    // 3. Single digits get no leading zero: 9:5:7.
    moment.tm_year = 2024 - 1900;
    moment.tm_mon = 2;
    moment.tm_mday = 3;
    moment.tm_hour = 9;
    moment.tm_min = 5;
    moment.tm_sec = 7;
    EXPECT_EQ(LumoTools::FormatTimeStamp(moment), "AT:9:5:7,2024/3/3-------->");
    moment.tm_year = 1999 - 1900;
    moment.tm_mon = 11;
    moment.tm_mday = 31;
    moment.tm_hour = 23;
    moment.tm_min = 59;
    moment.tm_sec = 58;
    EXPECT_EQ(LumoTools::FormatTimeStamp(moment), "AT:23:59:58,1999/12/31-------->");
}

TEST(FileLogImpl, TimeStampGoesInFrontOfTheMessage) {
    const FileLogImpl log("");
    std::string message = "hello";
    const std::time_t before = std::time(nullptr);
    // Changes the message in place, putting the stamp before the text that is already there.
    log.AddTimeStamp(message);
    const std::time_t after = std::time(nullptr);
    // The clock may pass a second between the readings; either stamp is right.
    EXPECT_TRUE(message == Stamp(before) + "hello" || message == Stamp(after) + "hello") << message;
}

}  // namespace
