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
#include <thread>

#include "backup/SettingsBackup.h"
#include "document/SettingsDocument.h"
#include "document/SettingsFile.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;
using namespace vexo;

// Fixture whose tests each get a temporary folder and point the backup code at it through the
// environment. The environment belongs to the whole process, so TearDown takes the variable away
// again before the next test.
class SettingsBackup : public testing::Test {
protected:
    void SetUp() override {
        // File("state") only gives a path; nothing is made on disk here. A test can therefore
        // start with no state directory, make it a folder, or put a plain file in its place.
        setenv("XDG_STATE_HOME", folder.File("state").c_str(), 1);
        settings.led_level = 0x1f;
        settings.keypad_table = 2;
        // The slash and the space cannot go into the file names as they are: the tests expect
        // SN_47_11 there, while the document itself keeps SN/47 11.
        settings.serial_number = "SN/47 11";
        settings.version = "3.4.1";
    }
    void TearDown() override { unsetenv("XDG_STATE_HOME"); }

    // Lists whatever is in the backup folder, so foreign files count too. The folder must exist,
    // because directory_iterator throws otherwise. Directory order is unspecified; sorting makes
    // it fixed, and since the names carry a fixed-width time, the backups of one serial number and
    // port come out oldest first.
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
    // Copied before the first setenv, since the pointer from getenv may no longer hold after the
    // variable is changed.
    const std::string savedHome = home ? home : "";
    setenv("HOME", "/home/someone", 1);
    setenv("XDG_STATE_HOME", "relative/state", 1);  // not absolute: ignored
    EXPECT_EQ(BackupDirectory(), "/home/someone/.local/state/vexo");
    unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(BackupDirectory(), "/home/someone/.local/state/vexo");
    // With neither variable set there is no place for backups, and the answer is an empty path
    // rather than a relative one.
    unsetenv("HOME");
    EXPECT_EQ(BackupDirectory(), "");
    if (home) setenv("HOME", savedHome.c_str(), 1);
}

TEST_F(SettingsBackup, WritesADocumentNamedByTimeSerialNumberAndPortIntoAFolderOfTheUsers) {
    // The empty port appears as "no-port" in the file name.
    BackUpSettings(settings, "");
    const std::vector<std::string> names = Backups();
    ASSERT_EQ(names.size(), 1U);
    // settings-20261223T150515.123Z-SN_47_11@no-port.json
    EXPECT_EQ(names[0].size(), std::string("settings-20261223T150515.123Z-SN_47_11@no-port.json").size()) << names[0];
    // The time differs from run to run, so only the name's length and its two fixed ends can be
    // compared.
    EXPECT_TRUE(names[0].starts_with("settings-2")) << names[0];
    EXPECT_TRUE(names[0].ends_with("Z-SN_47_11@no-port.json")) << names[0];
    DEVICE_INFO read;
    std::string error;
    ASSERT_TRUE(vexo::ReadSettingsFile(folder.File("state/vexo/" + names[0]), read, error)) << error;
    EXPECT_EQ(read.led_level, 0x1f);
    EXPECT_EQ(read.serial_number, "SN/47 11");
    struct stat status{};
    ASSERT_EQ(stat(folder.File("state/vexo").c_str(), &status), 0);
    // The mask drops the file type bits from st_mode; 0700 leaves the folder open to its owner
    // alone.
    EXPECT_EQ(status.st_mode & 0777, 0700U);
}

// The folder holds this keypad's backups, another keypad's, a user's own
// file of the same kind and a file of the backups' name that is no
// settings document: only this keypad's oldest backups go.
TEST_F(SettingsBackup, KeepsTheNewestOfEachKeypadAndOnlyItsOwnFiles) {
    fs::create_directories(folder.File("state/vexo"));
    const std::string document = vexo::FormatSettingsDocument(settings);
    auto write = [&](const std::string& name, const std::string& content) {
        std::ofstream(folder.File("state/vexo/" + name)) << content;
    };
    // The last digit of the day is i % 10 and that of the second is i / 10, so i = 0 gives
    // 20000100T000000 and i = 10 gives 20000100T000001. These two are the oldest by name, although
    // the second is written last: age has to come from the name and not from the file's own time.
    for (int i = 0; i < 11; ++i)
        write("settings-2000010" + std::to_string(i % 10) + "T00000" + std::to_string(i / 10) +
                  ".000Z-SN_47_11@1-1.2.json",
              document);
    // Days 00 to 02 of another keypad, older than all the dated backups above. Their content still
    // carries SN/47 11, so finding them under SN-0815 further down rests on the file name.
    for (int i = 0; i < 3; ++i)
        write("settings-1999010" + std::to_string(i) + "T000000.000Z-SN-0815@1-1.3.json", document);
    // A valid settings document, but its name has no time, serial number or port, so it belongs to
    // no keypad and is not counted.
    write("settings-mine.json", document);
    write("settings-19990101T000000.000Z-SN_47_11@1-1.2.json", "my notes");

    const BackupWritten written = BackUpSettings(settings, "1-1.2");
    EXPECT_EQ(written.whyNot, "");
    std::vector<std::string> ours;
    for (const std::string& name : Backups())
        if (name.find("@1-1.2.json") != std::string::npos) ours.push_back(name);
    // Eleven old backups and the new one make twelve; ten are kept, and the notes file comes on
    // top, which gives 11.
    ASSERT_EQ(ours.size(), kBackupsKept + 1);
    EXPECT_EQ(ours[0], "settings-19990101T000000.000Z-SN_47_11@1-1.2.json");  // not a document: kept
    EXPECT_EQ(ours[1], "settings-20000101T000000.000Z-SN_47_11@1-1.2.json");  // the two oldest went
    EXPECT_TRUE(ours.back().ends_with("Z-SN_47_11@1-1.2.json")) << ours.back();
    EXPECT_EQ(written.path, folder.File("state/vexo/" + ours.back()));
    // Ten kept backups, the notes file, three of the other keypad and settings-mine.json: 15
    // files.
    EXPECT_EQ(Backups().size(), kBackupsKept + 1 + 3 + 1);

    // The lookup takes the serial number as the keypad gives it, and has to bring it into the form
    // used in file names before comparing.
    EXPECT_EQ(FindOwnBackup({"SN/47 11", "1-1.2"}).path, written.path);
    EXPECT_EQ(FindOwnBackup({"SN-0815", "1-1.3"}).path,
              folder.File("state/vexo/settings-19990102T000000.000Z-SN-0815@1-1.3.json"));
    EXPECT_EQ(FindOwnBackup({"SN-4242", "1-1.2"}).path, "");  // another keypad on that port
}

// Ten backups of one serial number on one port are that keypad's; the same
// serial number on another port is another keypad, whose backups stay.
TEST_F(SettingsBackup, KeepsTenOfEachSerialNumberAndPort) {
    // Twelve backups in turn on two ports, six on each. Counted by serial number alone they would
    // exceed ten and two would go; counted with the port, none does.
    for (int i = 0; i < 12; ++i) {
        // Names are made to the millisecond.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(BackUpSettings(settings, i % 2 == 0 ? "1-1.2" : "1-1.3").whyNot, "");
    }
    std::size_t onTwo = 0;
    std::size_t onThree = 0;
    for (const std::string& name : Backups()) {
        // The comparison adds 1 or 0.
        onTwo += name.ends_with("@1-1.2.json");
        onThree += name.ends_with("@1-1.3.json");
    }
    EXPECT_EQ(onTwo, 6U);
    EXPECT_EQ(onThree, 6U);
}

// After an interrupted update the settings read are not backed up: the
// backup its mark names stays the one from before, until a run has confirmed
// the keypad's settings back. Another keypad on that port is backed up.
TEST_F(SettingsBackup, WhileAnUpdateIsInterruptedKeepsTheBackupFromBefore) {
    // This run makes the backup that the mark will name. Its path is compared below, to show that
    // the later calls neither replace nor remove it.
    const BackupWritten before = BackUpSettings(settings, "1-1.2");
    ASSERT_EQ(before.whyNot, "");
    EXPECT_EQ(MarkUpdateInterrupted({settings.serial_number, "1-1.2"}, before.path), "");
    EXPECT_EQ(MarkUpdateInterrupted({settings.serial_number, "1-1.2"}, ""), "");  // the first one stays
    // Stands for a keypad that came back without its settings: no serial number is set, so only
    // the port ties it to the mark.
    DEVICE_INFO factory;
    EXPECT_EQ(BackUpSettings(factory, "1-1.2").whyNot,
              "an earlier update of this keypad was interrupted; its backup from before that is kept");
    const std::optional<InterruptedUpdate> interrupted = InterruptedUpdateOf({"", "1-1.2"});
    ASSERT_TRUE(interrupted);
    EXPECT_EQ(interrupted->backup, before.path);
    // The serial number comes back in its file name form, not as the raw SN/47 11.
    // ClearUpdateInterrupted is given this form below and must still find the mark, so converting
    // a converted number has to leave it unchanged.
    EXPECT_EQ(interrupted->keypad.serialNumber, "SN_47_11");
    EXPECT_EQ(FindOwnBackup({"", "1-1.2"}).path, before.path);
    DEVICE_INFO other;
    other.serial_number = "SN-0815";
    EXPECT_EQ(BackUpSettings(other, "1-1.2").whyNot, "");    // not the marked keypad
    EXPECT_EQ(BackUpSettings(factory, "1-1.3").whyNot, "");  // another port
    DEVICE_INFO read;
    ASSERT_TRUE(ReadBackup(before.path, read));
    EXPECT_EQ(read.serial_number, settings.serial_number);
    ClearUpdateInterrupted(interrupted->keypad);
    EXPECT_FALSE(InterruptedUpdateOf({"", "1-1.2"}));
    // With the mark cleared, the same keypad on the same port is backed up again.
    EXPECT_EQ(BackUpSettings(settings, "1-1.2").whyNot, "");
}

// Which backup is a keypad's own, by its serial number or its port's mark;
// where nothing says, the candidates, newest first.
TEST_F(SettingsBackup, NamesAKeypadsOwnBackupOnlyWhereSomethingSaysWhose) {
    fs::create_directories(folder.File("state/vexo"));
    // Writes a backup whose name and content agree on the serial number, and gives its full path
    // for comparison with what FindOwnBackup returns.
    const auto put = [&](const std::string& name, const std::string& serial) {
        DEVICE_INFO held = settings;
        held.serial_number = serial;
        std::ofstream(folder.File("state/vexo/" + name)) << vexo::FormatSettingsDocument(held);
        return folder.File("state/vexo/" + name);
    };
    // The times rise by a day from a1 to d3, so newest first means d3, d2, b1, a2, a1. SN-A has
    // two backups on one port, SN-D one on each of two ports.
    const std::string a1 = put("settings-20260101T000000.000Z-SN-A@1-1.1.json", "SN-A");
    const std::string a2 = put("settings-20260102T000000.000Z-SN-A@1-1.1.json", "SN-A");
    const std::string b1 = put("settings-20260103T000000.000Z-SN-B@1-1.1.json", "SN-B");
    const std::string d2 = put("settings-20260104T000000.000Z-SN-D@1-1.2.json", "SN-D");
    const std::string d3 = put("settings-20260105T000000.000Z-SN-D@1-1.3.json", "SN-D");
    struct Case {
        const char* name;
        BackupKeypad keypad;
        std::vector<std::pair<std::string, std::string>> marks;  // BackupKeypad's serial@port and content
        std::string own;
        std::vector<std::string> candidates;
    };
    // A known serial number decides first: on its own port, else on another port if it has backups
    // on just one. SN-D on 1-1.4 could be d3 or d2, so both become candidates. Without a serial
    // number a single mark on the port decides, by the backup it names or, if it names none, by
    // its keypad's newest. Two marks decide nothing. Candidates hold the newest backup of each
    // serial number and port, so a1 is not among them, and a port without backups offers those of
    // all ports.
    for (const Case& c : {
             Case{"BySerialOnItsPort", {"SN-A", "1-1.1"}, {}, a2, {}},
             Case{"MovedToAnotherPort", {"SN-B", "1-1.4"}, {}, b1, {}},
             Case{"SerialOnTwoPorts", {"SN-D", "1-1.4"}, {}, "", {d3, d2}},
             Case{"DuplicateOnItsOwnPort", {"SN-D", "1-1.3"}, {}, d3, {}},
             Case{"NoSerialNoMark", {"", "1-1.1"}, {}, "", {b1, a2}},
             Case{"NoSerialMarkNamesBackup",
                  {"", "1-1.1"},
                  {{"SN-A@1-1.1", "settings-20260101T000000.000Z-SN-A@1-1.1.json"}},
                  a1,
                  {}},
             Case{"NoSerialMarkWithoutBackup", {"", "1-1.1"}, {{"SN-B@1-1.1", ""}}, b1, {}},
             Case{"NoSerialTwoMarks", {"", "1-1.1"}, {{"SN-A@1-1.1", ""}, {"SN-B@1-1.1", ""}}, "", {b1, a2}},
             Case{"StaleMarkOfAnother",
                  {"SN-B", "1-1.1"},
                  {{"SN-A@1-1.1", "settings-20260101T000000.000Z-SN-A@1-1.1.json"}},
                  b1,
                  {}},
             Case{"NoSerialOnAPortWithoutBackups", {"", "1-1.9"}, {}, "", {d3, d2, b1, a2}},
         }) {
        // The marks are written by hand: the file name carries the serial number and port, the
        // content is the bare name of a backup in the same folder, or nothing.
        for (const auto& [keypad, content] : c.marks)
            std::ofstream(folder.File("state/vexo/update-interrupted-" + keypad)) << content;
        const OwnBackup own = FindOwnBackup(c.keypad);
        EXPECT_EQ(own.path, c.own) << c.name;
        EXPECT_EQ(own.candidates, c.candidates) << c.name;
        // The marks go before the next case, which would otherwise find them on its port; the
        // backups are shared by all cases.
        for (const auto& [keypad, content] : c.marks)
            fs::remove(folder.File("state/vexo/update-interrupted-" + keypad));
    }
}

TEST_F(SettingsBackup, ThatCannotBeWrittenLeavesNothing) {
    // The state directory is a file: no folder can be made in it.
    std::ofstream(folder.File("state"));
    EXPECT_EQ(BackUpSettings(settings, "").whyNot, "cannot look at " + folder.File("state/vexo") + ": Not a directory");
    EXPECT_TRUE(fs::is_regular_file(folder.File("state")));
    // The one entry is the plain file "state", so the failed attempt left nothing beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), {}), 1);
}

// ---- folders that are not the user's to write in ----

const passwd* OtherUser() {
    // The record lives in storage that a later getpwnam or getpwuid may overwrite, so use it
    // before calling Owner or Me.
    const passwd* nobody = getpwnam("nobody");
    EXPECT_NE(nobody, nullptr) << "no user 'nobody'";
    return nobody;
}

// Uses lstat, so a symbolic link reports its own owner and not its target's. A user id without an
// account is given as a number.
std::string Owner(const std::string& path) {
    struct stat status{};
    if (lstat(path.c_str(), &status) != 0) return "(none)";
    const passwd* user = getpwuid(status.st_uid);
    return user != nullptr ? user->pw_name : std::to_string(status.st_uid);
}

std::string Me() {
    // The effective user is the one that new files belong to, and the one whose rights count when
    // writing.
    const passwd* me = getpwuid(geteuid());
    return me != nullptr ? me->pw_name : std::to_string(geteuid());
}

struct FolderCase {
    // Also becomes the end of the test's name, so it must be unique and made of letters and
    // digits.
    const char* name;
    bool needsRoot;  // to hand a folder to another user
    // Prepares the folder; gives the backup directory's place in it.
    void (*prepare)(const vexotest::TempFolder& folder);
    // Why no backup is written, with FOLDER for the test's folder.
    const char* whyNot;
    // The files under the test's folder afterwards, but those under "elsewhere".
    std::vector<std::string> left;
};
// GoogleTest finds this by argument type and prints the case's name instead of its raw bytes.
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

// A failed ASSERT leaves only this helper; the calling test is marked as failed but runs on.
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
         // The link leads to a folder full of files, so that following it would show as a change
         // in their number.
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
         // Only "state" is made, not "vexo" in it: the owner of the nearest existing folder has to
         // decide, before anything is created.
         fs::create_directories(folder.File("state"));
         Chown(folder.File("state"), OtherUser());
     },
     "FOLDER/state/vexo would be made inside FOLDER/state, which belongs to user nobody",
     {"state"}},
    {"FreshHomeOfAnotherUser",
     true,
     [](const vexotest::TempFolder& folder) {
         // SetUp has set this variable, and it would take precedence over HOME.
         unsetenv("XDG_STATE_HOME");
         fs::create_directories(folder.File("home"));
         Chown(folder.File("home"), OtherUser());
         setenv("HOME", folder.File("home").c_str(), 1);
     },
     "FOLDER/home/.local/state/vexo would be made inside FOLDER/home, which belongs to user nobody",
     {"home"}},
};

// Lists folders as well as files. The iterator does not follow links to folders, so state/vexo
// appears as one entry when it is a link. The prefix ends in a slash, so "elsewhere" itself stays
// in the list.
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
        // The search goes on behind the inserted value, so a value that contains the mark itself
        // is not replaced again without end.
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
            text.replace(at, mark.size(), value);
    }
    return text;
}

// The tests change HOME; it is set back.
class OwnHome : public SettingsBackup {
protected:
    void SetUp() override {
        // The base SetUp comes first, as it makes the state path; HOME is untouched by it and can
        // still be saved afterwards.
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
    // Giving a folder to another user takes root's rights, so without them these cases are
    // skipped, not failed.
    if (GetParam().needsRoot && geteuid() != 0) GTEST_SKIP() << "needs root, to hand a folder to another user";
    GetParam().prepare(folder);
    EXPECT_EQ(BackUpSettings(settings, "").whyNot, Filled(GetParam().whyNot, folder.path()));
    // Nothing was written, so the lookup finds nothing either, even where the link leads to a
    // folder that holds files.
    EXPECT_EQ(FindOwnBackup({settings.serial_number, ""}).path, "");
    EXPECT_EQ(FilesUnder(folder), GetParam().left);
    // Just the link case makes this folder. FilesUnder leaves its content out, so the twelve
    // files, numbered 10 to 21, are counted here.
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
    // The other user has to pass through the test's folder to reach "home" inside it.
    ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
    fs::create_directories(folder.File("home"));
    Chown(folder.File("home"), user);
    unsetenv("XDG_STATE_HOME");
    setenv("HOME", folder.File("home").c_str(), 1);
    // Giving up root cannot be undone within a process, so a child does it and the test program
    // keeps its rights for the checks and the tests that follow.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is changed first: after setuid the process no longer has the right to change
        // it.
        const bool asUser = setgid(user->pw_gid) == 0 && setuid(user->pw_uid) == 0;
        // The exit code carries the result, since a failed expectation in the child would not
        // reach the parent. _exit skips the exit handlers and the flushing of buffers copied from
        // the parent.
        _exit(asUser && BackUpSettings(settings, "").whyNot.empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // WEXITSTATUS means something only after a normal exit, so a child ended by a signal fails
    // here too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (const char* made : {"home/.local", "home/.local/state", "home/.local/state/vexo"}) {
        EXPECT_EQ(Owner(folder.File(made)), "nobody") << made;
    }
    EXPECT_EQ(fs::status(folder.File("home/.local/state/vexo")).permissions(), fs::perms::owner_all);
    const std::vector<std::string> backups = FilesUnder(folder);
    // Four nested folders from home to vexo, and the backup. Each path begins with the one before
    // it, so the backup, being the longest, sorts last.
    ASSERT_EQ(backups.size(), 5U);
    EXPECT_TRUE(backups.back().ends_with("-SN_47_11@no-port.json")) << backups.back();
    EXPECT_EQ(Owner(folder.File(backups.back())), "nobody");
}

}  // namespace
