// The backups of the captured settings: where they go, what they hold, how
// many are kept, and a backup that cannot be written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "SettingsBackup.h"
#include "SettingsFile.h"
#include "TestFiles.h"

namespace {

namespace fs = std::filesystem;

class SettingsBackup : public testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_STATE_HOME", folder.File("state").c_str(), 1);
        settings.led_level = 0x1f;
        settings.keypad_table = 2;
        settings.serial_number = "SN/47 11";
        settings.version = "3.4.1";
    }
    void TearDown() override { unsetenv("XDG_STATE_HOME"); }

    std::vector<std::string> Backups() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.File("state/vexo"))) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    vexotest::TempFolder folder;
    DEVICE_INFO settings;
};

TEST_F(SettingsBackup, FollowsTheStateDirectoryRules) {
    EXPECT_EQ(BackupDirectory(), folder.File("state/vexo"));
    const char* home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    setenv("HOME", "/home/someone", 1);
    setenv("XDG_STATE_HOME", "relative/state", 1);  // not absolute: ignored
    EXPECT_EQ(BackupDirectory(), "/home/someone/.local/state/vexo");
    unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(BackupDirectory(), "/home/someone/.local/state/vexo");
    unsetenv("HOME");
    EXPECT_EQ(BackupDirectory(), "");
    if (home) setenv("HOME", savedHome.c_str(), 1);
}

TEST_F(SettingsBackup, WritesADocumentNamedByTimeAndSerialNumberIntoAFolderOfTheUsers) {
    BackUpSettings(settings);
    const std::vector<std::string> names = Backups();
    ASSERT_EQ(names.size(), 1U);
    // settings-20261223T150515.123Z-SN_47_11.json
    EXPECT_EQ(names[0].size(), std::string("settings-20261223T150515.123Z-SN_47_11.json").size()) << names[0];
    EXPECT_TRUE(names[0].starts_with("settings-2")) << names[0];
    EXPECT_TRUE(names[0].ends_with("Z-SN_47_11.json")) << names[0];
    DEVICE_INFO read;
    std::string error;
    ASSERT_TRUE(vexosettings::ReadSettingsFile(folder.File("state/vexo/" + names[0]), read, error)) << error;
    EXPECT_EQ(read.led_level, 0x1f);
    EXPECT_EQ(read.serial_number, "SN/47 11");
    struct stat status {};
    ASSERT_EQ(stat(folder.File("state/vexo").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700U);
}

TEST_F(SettingsBackup, KeepsTheNewestOnly) {
    fs::create_directories(folder.File("state/vexo"));
    for (int i = 0; i < 11; ++i) {
        std::ofstream(folder.File("state/vexo/settings-2000010" + std::to_string(i % 10) + "T00000" +
                                  std::to_string(i / 10) + ".000Z-old.json"));
    }
    std::ofstream(folder.File("state/vexo/notes.txt"));
    BackUpSettings(settings);
    const std::vector<std::string> names = Backups();
    ASSERT_EQ(names.size(), kBackupsKept + 1);
    // The two oldest went; other files stay.
    EXPECT_EQ(names.front(), "notes.txt");
    EXPECT_EQ(names[1], "settings-20000101T000000.000Z-old.json");
    EXPECT_EQ(names[kBackupsKept - 1], "settings-20000109T000000.000Z-old.json");
    EXPECT_TRUE(names.back().ends_with("Z-SN_47_11.json"));
}

TEST_F(SettingsBackup, ThatCannotBeWrittenLeavesNothing) {
    // The state directory is a file: no folder can be made in it.
    std::ofstream(folder.File("state"));
    BackUpSettings(settings);
    EXPECT_TRUE(fs::is_regular_file(folder.File("state")));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), {}), 1);
}

}  // namespace
