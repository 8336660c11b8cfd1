// The backups of the captured settings: where they go, what they hold, how
// many are kept, a backup that cannot be written, and folders that are not
// the user's to write in.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "SettingsBackup.h"
#include "SettingsDocument.h"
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

TEST_F(SettingsBackup, WritesADocumentNamedByTimeSerialNumberAndPortIntoAFolderOfTheUsers) {
    BackUpSettings(settings, "");
    const std::vector<std::string> names = Backups();
    ASSERT_EQ(names.size(), 1U);
    // settings-20261223T150515.123Z-SN_47_11@no-port.json
    EXPECT_EQ(names[0].size(), std::string("settings-20261223T150515.123Z-SN_47_11@no-port.json").size()) << names[0];
    EXPECT_TRUE(names[0].starts_with("settings-2")) << names[0];
    EXPECT_TRUE(names[0].ends_with("Z-SN_47_11@no-port.json")) << names[0];
    DEVICE_INFO read;
    std::string error;
    ASSERT_TRUE(vexosettings::ReadSettingsFile(folder.File("state/vexo/" + names[0]), read, error)) << error;
    EXPECT_EQ(read.led_level, 0x1f);
    EXPECT_EQ(read.serial_number, "SN/47 11");
    struct stat status{};
    ASSERT_EQ(stat(folder.File("state/vexo").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700U);
}

// The folder holds this keypad's backups, another keypad's, a user's own
// file of the same kind and a file of the backups' name that is no
// settings document: only this keypad's oldest backups go.
TEST_F(SettingsBackup, KeepsTheNewestOfEachKeypadAndOnlyItsOwnFiles) {
    fs::create_directories(folder.File("state/vexo"));
    const std::string document = vexosettings::FormatSettingsDocument(settings);
    auto write = [&](const std::string& name, const std::string& content) {
        std::ofstream(folder.File("state/vexo/" + name)) << content;
    };
    for (int i = 0; i < 11; ++i)
        write("settings-2000010" + std::to_string(i % 10) + "T00000" + std::to_string(i / 10) +
                  ".000Z-SN_47_11@1-1.2.json",
              document);
    for (int i = 0; i < 3; ++i)
        write("settings-1999010" + std::to_string(i) + "T000000.000Z-SN-0815@1-1.3.json", document);
    write("settings-mine.json", document);
    write("settings-19990101T000000.000Z-SN_47_11@1-1.2.json", "my notes");

    EXPECT_EQ(BackUpSettings(settings, "1-1.2"), "");
    std::vector<std::string> ours;
    for (const std::string& name : Backups())
        if (name.find("@1-1.2.json") != std::string::npos) ours.push_back(name);
    ASSERT_EQ(ours.size(), kBackupsKept + 1);
    EXPECT_EQ(ours[0], "settings-19990101T000000.000Z-SN_47_11@1-1.2.json");  // not a document: kept
    EXPECT_EQ(ours[1], "settings-20000101T000000.000Z-SN_47_11@1-1.2.json");  // the two oldest went
    EXPECT_TRUE(ours.back().ends_with("Z-SN_47_11@1-1.2.json")) << ours.back();
    EXPECT_EQ(Backups().size(), kBackupsKept + 1 + 3 + 1);

    EXPECT_EQ(NewestBackup({"", "1-1.2"}), folder.File("state/vexo/" + ours.back()));
    EXPECT_EQ(NewestBackup({"", "1-1.3"}), folder.File("state/vexo/settings-19990102T000000.000Z-SN-0815@1-1.3.json"));
    EXPECT_EQ(NewestBackup({"", "1-1.4"}), "");
    EXPECT_EQ(NewestBackup({"SN/47 11", ""}), "");  // its backups are known by their port
}

// After an interrupted update (a failed restore leaves the factory settings)
// the settings read are not backed up: the newest backup stays the one from
// before, until a run has updated the keypad.
TEST_F(SettingsBackup, WhileAnUpdateIsInterruptedKeepsTheBackupFromBefore) {
    ASSERT_EQ(BackUpSettings(settings, "1-1.2"), "");
    const std::string before = NewestBackup({"", "1-1.2"});
    MarkUpdateInterrupted({settings.serial_number, "1-1.2"});
    MarkUpdateInterrupted({settings.serial_number, "1-1.2"});
    DEVICE_INFO factory;
    EXPECT_EQ(BackUpSettings(factory, "1-1.2"),
              "an earlier update of this keypad was interrupted; its backup from before that is kept");
    EXPECT_EQ(NewestBackup({"", "1-1.2"}), before);
    EXPECT_EQ(BackUpSettings(factory, "1-1.3"), "");  // another keypad
    ClearUpdateInterrupted({settings.serial_number, "1-1.2"});
    EXPECT_EQ(BackUpSettings(factory, "1-1.2"), "");
    EXPECT_NE(NewestBackup({"", "1-1.2"}), before);
}

TEST_F(SettingsBackup, ThatCannotBeWrittenLeavesNothing) {
    // The state directory is a file: no folder can be made in it.
    std::ofstream(folder.File("state"));
    EXPECT_EQ(BackUpSettings(settings, ""), "cannot look at " + folder.File("state/vexo") + ": Not a directory");
    EXPECT_TRUE(fs::is_regular_file(folder.File("state")));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), {}), 1);
}

// ---- folders that are not the user's to write in ----

const passwd* OtherUser() {
    const passwd* nobody = getpwnam("nobody");
    EXPECT_NE(nobody, nullptr) << "no user 'nobody'";
    return nobody;
}

std::string Owner(const std::string& path) {
    struct stat status{};
    if (lstat(path.c_str(), &status) != 0) return "(none)";
    const passwd* user = getpwuid(status.st_uid);
    return user != nullptr ? user->pw_name : std::to_string(status.st_uid);
}

std::string Me() {
    const passwd* me = getpwuid(geteuid());
    return me != nullptr ? me->pw_name : std::to_string(geteuid());
}

struct FolderCase {
    const char* name;
    bool needsRoot;  // to hand a folder to another user
    // Prepares the folder; gives the backup directory's place in it.
    void (*prepare)(const vexotest::TempFolder& folder);
    // Why no backup is written, with FOLDER for the test's folder.
    const char* whyNot;
    // The files under the test's folder afterwards, but those under "elsewhere".
    std::vector<std::string> left;
};
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

void Chown(const std::string& path, const passwd* user) {
    ASSERT_NE(user, nullptr);
    ASSERT_EQ(lchown(path.c_str(), user->pw_uid, user->pw_gid), 0) << path;
}

// Twelve old backups in a folder elsewhere, which a rotation would thin.
void OldBackupsElsewhere(const vexotest::TempFolder& folder) {
    fs::create_directories(folder.File("elsewhere"));
    for (int i = 10; i < 22; ++i) std::ofstream(folder.File("elsewhere/settings-200001" + std::to_string(i) + ".json"));
}

const FolderCase kFolderCases[] = {
    {"StateFolderIsALink",
     false,
     [](const vexotest::TempFolder& folder) {
         OldBackupsElsewhere(folder);
         fs::create_directories(folder.File("state"));
         fs::create_directory_symlink(folder.File("elsewhere"), folder.File("state/vexo"));
     },
     "FOLDER/state/vexo is a symbolic link",
     {"elsewhere", "state", "state/vexo"}},
    {"StateFolderOfAnotherUser",
     true,
     [](const vexotest::TempFolder& folder) {
         fs::create_directories(folder.File("state/vexo"));
         Chown(folder.File("state/vexo"), OtherUser());
     },
     "FOLDER/state/vexo belongs to user nobody, not to user ME",
     {"state", "state/vexo"}},
    {"StateHomeOfAnotherUser",
     true,
     [](const vexotest::TempFolder& folder) {
         fs::create_directories(folder.File("state"));
         Chown(folder.File("state"), OtherUser());
     },
     "FOLDER/state/vexo would be made inside FOLDER/state, which belongs to user nobody",
     {"state"}},
    {"FreshHomeOfAnotherUser",
     true,
     [](const vexotest::TempFolder& folder) {
         unsetenv("XDG_STATE_HOME");
         fs::create_directories(folder.File("home"));
         Chown(folder.File("home"), OtherUser());
         setenv("HOME", folder.File("home").c_str(), 1);
     },
     "FOLDER/home/.local/state/vexo would be made inside FOLDER/home, which belongs to user nobody",
     {"home"}},
};

std::vector<std::string> FilesUnder(const vexotest::TempFolder& folder) {
    std::vector<std::string> files;
    for (auto entry = fs::recursive_directory_iterator(folder.path()); entry != fs::recursive_directory_iterator();
         ++entry) {
        const std::string name = entry->path().lexically_relative(folder.path()).string();
        if (name.starts_with("elsewhere/")) continue;
        files.push_back(name);
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string Filled(std::string text, const std::string& folder) {
    for (const auto& [mark, value] : {std::pair<std::string, std::string>{"FOLDER", folder}, {"ME", Me()}}) {
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
            text.replace(at, mark.size(), value);
    }
    return text;
}

// The tests change HOME; it is set back.
class OwnHome : public SettingsBackup {
protected:
    void SetUp() override {
        SettingsBackup::SetUp();
        const char* home = std::getenv("HOME");
        savedHome = home ? home : "";
    }
    void TearDown() override {
        setenv("HOME", savedHome.c_str(), 1);
        SettingsBackup::TearDown();
    }
    std::string savedHome;
};

class BackupFolders : public OwnHome, public testing::WithParamInterface<FolderCase> {};

TEST_P(BackupFolders, AreNotWrittenInAndSayWhy) {
    if (GetParam().needsRoot && geteuid() != 0) GTEST_SKIP() << "needs root, to hand a folder to another user";
    GetParam().prepare(folder);
    EXPECT_EQ(BackUpSettings(settings, ""), Filled(GetParam().whyNot, folder.path()));
    EXPECT_EQ(NewestBackup({settings.serial_number, ""}), "");
    EXPECT_EQ(FilesUnder(folder), GetParam().left);
    if (fs::exists(folder.File("elsewhere"))) {
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.File("elsewhere")), {}), 12);
    }
}

INSTANTIATE_TEST_SUITE_P(Each, BackupFolders, testing::ValuesIn(kFolderCases),
                         [](const testing::TestParamInfo<FolderCase>& each) { return each.param.name; });

// In a fresh home, the program run by the home's owner makes the state
// folders, all of them the owner's.
TEST_F(OwnHome, InAFreshHomeTheFoldersAreMadeByItsOwner) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to run as another user";
    const passwd* user = OtherUser();
    ASSERT_NE(user, nullptr);
    ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
    fs::create_directories(folder.File("home"));
    Chown(folder.File("home"), user);
    unsetenv("XDG_STATE_HOME");
    setenv("HOME", folder.File("home").c_str(), 1);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool asUser = setgid(user->pw_gid) == 0 && setuid(user->pw_uid) == 0;
        _exit(asUser && BackUpSettings(settings, "").empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (const char* made : {"home/.local", "home/.local/state", "home/.local/state/vexo"}) {
        EXPECT_EQ(Owner(folder.File(made)), "nobody") << made;
    }
    EXPECT_EQ(fs::status(folder.File("home/.local/state/vexo")).permissions(), fs::perms::owner_all);
    const std::vector<std::string> backups = FilesUnder(folder);
    ASSERT_EQ(backups.size(), 5U);
    EXPECT_TRUE(backups.back().ends_with("-SN_47_11@no-port.json")) << backups.back();
    EXPECT_EQ(Owner(folder.File(backups.back())), "nobody");
}

}  // namespace
