// What an export does to each kind of path: a table of what the path names
// before and what it must end as.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "document/SettingsDocument.h"
#include "document/SettingsFile.h"

namespace {

namespace fs = std::filesystem;

// Runs an export against paths of different kinds and checks what becomes of them. Each row of
// kExportCases prepares "target" in a fresh folder, Export() calls WriteSettingsFile() on it, in a
// child process when another user is wanted, and the row's check then looks at the folder. The
// order in the test body counts: the small file system is mounted before anything is put into the
// folder, a FIFO gets its reader before the export starts, and that reader is joined before the
// check.
DEVICE_INFO Settings() {
    DEVICE_INFO settings;
    settings.led_level = 0x1f;
    settings.version = "3.4.1";
    settings.serial_number = "SN-4711";
    return settings;
}

// The text expected wherever an export succeeds and can be read back. It comes from the formatter
// itself, so these tests judge where the bytes land, not what a settings document looks like.
const std::string kDocument = vexo::FormatSettingsDocument(Settings());

std::string Content(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct stat Status(const fs::path& path) {
    struct stat status{};
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return status;
}

// The mask can be read only by setting it, so it is 0 for a moment and then put back. It belongs
// to the whole process: no other thread should be creating files meanwhile.
mode_t Umask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

const passwd* Nobody() {
    const passwd* nobody = getpwnam("nobody");
    EXPECT_NE(nobody, nullptr) << "no user 'nobody'";
    return nobody;
}

// The mode is set after the content is written, by chmod(), which the umask does not touch. That
// gives exactly 0640 or 0444, and a read-only file can still be filled first.
void MakeFile(const fs::path& path, const std::string& content, mode_t mode) {
    std::ofstream(path, std::ios::binary) << content;
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

// The names in folder, sorted.
std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

enum class Needs { NOTHING, ROOT };

struct ExportCase {
    const char* name;
    Needs needs;       // ROOT: mknod, chown, mount
    bool asOtherUser;  // the export runs as the user 'nobody'
    // Makes what the path "target" of the folder names.
    void (*prepare)(const fs::path& folder);
    // The error, with PATH for the target's path; null when the export succeeds.
    const char* error;
    // What the folder must hold afterwards.
    void (*check)(const fs::path& folder);
};
void PrintTo(const ExportCase& c, std::ostream* os) { *os << c.name; }

const ExportCase kExportCases[] = {
    {"RegularFile", Needs::NOTHING, false, [](const fs::path& folder) { MakeFile(folder / "target", "old", 0640); },
     nullptr,
     [](const fs::path& folder) {
         EXPECT_EQ(Content(folder / "target"), kDocument);
         EXPECT_EQ(Status(folder / "target").st_mode & 07777, 0640U);
         // Nothing but the target may remain: a new file made beside it for the writing must be
         // gone by the end.
         EXPECT_EQ(Entries(folder), std::vector<std::string>{"target"});
     }},
    {"MissingFile", Needs::NOTHING, false, [](const fs::path&) {}, nullptr,
     [](const fs::path& folder) {
         EXPECT_EQ(Content(folder / "target"), kDocument);
         // A new file gets the usual permissions: with a umask of 022, 0666 becomes 0644.
         EXPECT_EQ(Status(folder / "target").st_mode & 07777, 0666U & ~Umask());
         EXPECT_EQ(Entries(folder), std::vector<std::string>{"target"});
     }},
    {"LinkToAFile", Needs::NOTHING, false,
     [](const fs::path& folder) {
         fs::create_directory(folder / "real");
         MakeFile(folder / "real" / "file", "old", 0600);
         // A relative link counts from the folder that holds the link, not from the working
         // directory, so the export has to resolve it that way to reach real/file.
         fs::create_symlink("real/file", folder / "target");
     },
     nullptr,
     [](const fs::path& folder) {
         EXPECT_EQ(fs::read_symlink(folder / "target"), "real/file");
         EXPECT_EQ(Content(folder / "real" / "file"), kDocument);
         EXPECT_EQ(Status(folder / "real" / "file").st_mode & 07777, 0600U);
         EXPECT_EQ(Entries(folder / "real"), std::vector<std::string>{"file"});
     }},
    {"LinkToAMissingFile", Needs::NOTHING, false,
     [](const fs::path& folder) {
         fs::create_directory(folder / "real");
         fs::create_symlink(folder / "real" / "file", folder / "target");
     },
     nullptr,
     [](const fs::path& folder) {
         EXPECT_EQ(fs::read_symlink(folder / "target"), folder / "real" / "file");
         EXPECT_EQ(Content(folder / "real" / "file"), kDocument);
         EXPECT_EQ(Entries(folder / "real"), std::vector<std::string>{"file"});
     }},
    // The numbers of the memory driver's null device: written into, it stays.
    {"DeviceNode", Needs::ROOT, false,
     [](const fs::path& folder) { ASSERT_EQ(mknod((folder / "target").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0); },
     nullptr,
     [](const fs::path& folder) {
         EXPECT_TRUE(S_ISCHR(Status(folder / "target").st_mode));
         EXPECT_EQ(Status(folder / "target").st_rdev, makedev(1, 3));
     }},
    // Those of its full device, which refuses every write for want of space.
    {"FullDeviceNode", Needs::ROOT, false,
     [](const fs::path& folder) { ASSERT_EQ(mknod((folder / "target").c_str(), S_IFCHR | 0600, makedev(1, 7)), 0); },
     "PATH: cannot write: No space left on device",
     [](const fs::path& folder) { EXPECT_EQ(Status(folder / "target").st_rdev, makedev(1, 7)); }},
    {"BlockDevice", Needs::ROOT, false,
     [](const fs::path& folder) { ASSERT_EQ(mknod((folder / "target").c_str(), S_IFBLK | 0600, makedev(7, 0)), 0); },
     "PATH: is neither a regular file nor a character device or FIFO; it is left as it is",
     [](const fs::path& folder) {
         EXPECT_TRUE(S_ISBLK(Status(folder / "target").st_mode));
         EXPECT_EQ(Entries(folder), std::vector<std::string>{"target"});
     }},
    {"Fifo", Needs::NOTHING, false,
     [](const fs::path& folder) { ASSERT_EQ(mkfifo((folder / "target").c_str(), 0600), 0); }, nullptr,
     [](const fs::path& folder) {
         EXPECT_TRUE(S_ISFIFO(Status(folder / "target").st_mode));
         // "read" is written by the test's reader thread and holds what came out of the FIFO,
         // which itself keeps no content to look at.
         EXPECT_EQ(Content(folder / "read"), kDocument);
     }},
    {"Folder", Needs::NOTHING, false, [](const fs::path& folder) { fs::create_directory(folder / "target"); },
     "PATH: is a folder; name a file to write the settings to",
     [](const fs::path& folder) {
         EXPECT_TRUE(fs::is_empty(folder / "target"));
         EXPECT_EQ(Entries(folder), std::vector<std::string>{"target"});
     }},
    // Root may write any file: its owner and permissions stay.
    {"ReadOnlyFileOfAnotherUser", Needs::ROOT, false,
     [](const fs::path& folder) {
         MakeFile(folder / "target", "old", 0444);
         ASSERT_EQ(chown((folder / "target").c_str(), Nobody()->pw_uid, Nobody()->pw_gid), 0);
     },
     nullptr,
     [](const fs::path& folder) {
         EXPECT_EQ(Content(folder / "target"), kDocument);
         EXPECT_EQ(Status(folder / "target").st_mode & 07777, 0444U);
         EXPECT_EQ(Status(folder / "target").st_uid, Nobody()->pw_uid);
     }},
    // A user may not, although the folder would let the file be replaced.
    {"ReadOnlyFile", Needs::ROOT, true,
     [](const fs::path& folder) {
         MakeFile(folder / "target", "old", 0444);
         // The folder goes to the same user, so he could create and rename files in it. Only the
         // file's own mode 0444 is left as a reason to refuse.
         for (const fs::path& entry : {folder, folder / "target"})
             ASSERT_EQ(chown(entry.c_str(), Nobody()->pw_uid, Nobody()->pw_gid), 0);
     },
     "PATH: cannot write: Permission denied",
     [](const fs::path& folder) {
         EXPECT_EQ(Content(folder / "target"), "old");
         EXPECT_EQ(Entries(folder), std::vector<std::string>{"target"});
     }},
    {"FullFileSystem", Needs::ROOT, false,
     [](const fs::path& folder) {
         MakeFile(folder / "target", "old", 0644);
         // Filled to the last byte: the new file beside the target gets none.
         std::ofstream filler(folder / "filler", std::ios::binary);
         // With 4 KiB pages the 16 KiB file system has four: "old" takes one, which leaves the
         // filler at most three. The loop ends when a write fails, so it relies on the small
         // mount; on an ordinary disk it would go on until that was full.
         const std::string block(4096, 'x');
         while (filler.write(block.data(), block.size())) {
         }
     },
     "PATH: cannot write: No space left on device",
     [](const fs::path& folder) {
         // The old content must survive a write that fails halfway, and no partial new file may be
         // left beside it.
         EXPECT_EQ(Content(folder / "target"), "old");
         EXPECT_EQ(Entries(folder), (std::vector<std::string>{"filler", "target"}));
     }},
};

struct Outcome {
    bool written = false;
    std::string error;
};

// The export of path, as the user when one is given (in a child process).
Outcome Export(const fs::path& path, const passwd* user) {
    Outcome outcome;
    bool toStandardOutput = false;
    if (user == nullptr) {
        outcome.written = vexo::WriteSettingsFile(path.string(), Settings(), toStandardOutput, outcome.error);
        return outcome;
    }
    // The child works on a copy of the memory, so its outcome would be lost with it; the pipe
    // carries it back.
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return outcome;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        std::string error = "cannot become the user";
        // The group changes first: once setuid() has given up root, setgid() would no longer be
        // allowed. If either fails, nothing is exported and the error stays "cannot become the
        // user".
        const bool written = setgid(user->pw_gid) == 0 && setuid(user->pw_uid) == 0 &&
                             vexo::WriteSettingsFile(path.string(), Settings(), toStandardOutput, error);
        // One digit for the result, then the error: a refusal arrives as "0" followed by its
        // message, a success starts with "1".
        const std::string report = (written ? "1" : "0") + error;
        _exit(write(pipeEnds[1], report.data(), report.size()) == static_cast<ssize_t>(report.size()) ? 0 : 1);
    }
    // The parent has to close its own writing end, or read() would never see the end of the pipe
    // and the loop below would hang.
    close(pipeEnds[1]);
    std::string report;
    char buffer[512];
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, got);
    close(pipeEnds[0]);
    waitpid(child, nullptr, 0);
    outcome.written = report.starts_with("1");
    outcome.error = report.empty() ? "" : report.substr(1);
    return outcome;
}

class ExportPaths : public testing::TestWithParam<ExportCase> {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vexo-export-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        top = pattern;
        folder = top / "folder";
        fs::create_directory(folder);
    }
    void TearDown() override {
        // The mount has to go first, as a folder that is a mount point cannot be removed.
        // MNT_DETACH takes it out of the tree even if something in it is still open.
        if (mounted) umount2(folder.c_str(), MNT_DETACH);
        fs::remove_all(top);
    }

    // The folder becomes a file system of its own of 16 KiB.
    bool MountSmallFileSystem() {
        mounted = mount("vexo-test", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=16k,mode=0755") == 0;
        return mounted;
    }

    fs::path top;
    fs::path folder;
    bool mounted = false;
};

TEST_P(ExportPaths, EndAsTheyShould) {
    const ExportCase& c = GetParam();
    if (c.needs == Needs::ROOT && geteuid() != 0) GTEST_SKIP() << "needs root, for mknod, chown and mount";
    // The case is picked by its name, so renaming its row in the table means changing this too. A
    // mount hides what the folder held before, hence it comes ahead of prepare().
    if (std::string(c.name) == "FullFileSystem") {
        ASSERT_TRUE(MountSmallFileSystem()) << "cannot mount a tmpfs in the test's folder: " << std::strerror(errno);
    }
    if (c.asOtherUser) {
        // mkdtemp() makes the folder with mode 0700; without this the other user could not even
        // reach the target, and the test would see a refusal for the wrong reason.
        ASSERT_EQ(chmod(top.c_str(), 0755), 0);
    }
    c.prepare(folder);
    const fs::path target = folder / "target";
    // A FIFO's reader, as a shell's would be.
    std::thread reader;
    if (fs::is_fifo(target)) {
        // Opening a FIFO waits until its other end is opened as well, so reading and writing need
        // two threads. Content() returns when the writer closes its end.
        reader = std::thread([&] {
            const std::string read = Content(target);
            std::ofstream(folder / "read", std::ios::binary) << read;
        });
    }
    const Outcome outcome = Export(target, c.asOtherUser ? Nobody() : nullptr);
    // Waits until "read" is completely written, since the check compares it. A thread still
    // joinable when it is destroyed would also end the whole program.
    if (reader.joinable()) reader.join();
    if (c.error == nullptr) {
        EXPECT_TRUE(outcome.written) << outcome.error;
    } else {
        EXPECT_FALSE(outcome.written);
        std::string expected = c.error;
        expected.replace(expected.find("PATH"), 4, target.string());
        EXPECT_EQ(outcome.error, expected);
    }
    c.check(folder);
}

INSTANTIATE_TEST_SUITE_P(Each, ExportPaths, testing::ValuesIn(kExportCases),
                         [](const testing::TestParamInfo<ExportCase>& each) { return each.param.name; });

}  // namespace
