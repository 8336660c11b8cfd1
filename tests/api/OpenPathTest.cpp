// The exported hid_open_path over the hidapi the library embeds, given paths
// that are no hidraw device: each is refused with a reason that
// hid_error(NULL) gives, where hidapi 0.13.1 alone crashes.
#include <gtest/gtest.h>

#include <hidapi.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;

struct PathCase {
    const char* name;
    bool needsRoot;  // mknod
    // Makes the entry "entry" in folder.
    void (*make)(const std::string& entry);
};
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

const PathCase kPathCases[] = {
    {"RegularFile", false, [](const std::string& entry) { std::ofstream(entry) << "not a device\n"; }},
    {"Folder", false, [](const std::string& entry) { fs::create_directory(entry); }},
    {"Fifo", false, [](const std::string& entry) { ASSERT_EQ(mkfifo(entry.c_str(), 0600), 0); }},
    // The numbers of the memory driver's null device, in the test's folder.
    {"CharacterDeviceOfAnotherDriver", true,
     [](const std::string& entry) { ASSERT_EQ(mknod(entry.c_str(), S_IFCHR | 0600, makedev(1, 3)), 0); }},
    {"LinkToAFile", false,
     [](const std::string& entry) {
         std::ofstream(entry + ".target") << "not a device\n";
         fs::create_symlink(entry + ".target", entry);
     }},
};

class OpenPath : public testing::TestWithParam<PathCase> {
protected:
    vexotest::TempFolder folder;
};

TEST_P(OpenPath, RefusesWhatIsNoHidrawDevice) {
    if (GetParam().needsRoot && geteuid() != 0) GTEST_SKIP() << "needs root, for mknod";
    const std::string entry = folder.File("entry");
    GetParam().make(entry);
    EXPECT_EQ(hid_open_path(entry.c_str()), nullptr);
    const std::string expected = "hid_open_path: " + entry + " is not a hidraw device";
    EXPECT_EQ(hid_error(nullptr), std::wstring(expected.begin(), expected.end()));
    // The next process-wide call replaces the text, as hidapi's own.
    hid_free_enumeration(hid_enumerate(0x2047, 0x09BF));
    EXPECT_NE(hid_error(nullptr), std::wstring(expected.begin(), expected.end()));
}

INSTANTIATE_TEST_SUITE_P(Each, OpenPath, testing::ValuesIn(kPathCases),
                         [](const testing::TestParamInfo<PathCase>& each) { return each.param.name; });

TEST(OpenPathOf, NothingIsRefused) {
    EXPECT_EQ(hid_open_path(nullptr), nullptr);
    EXPECT_EQ(hid_error(nullptr), std::wstring(L"hid_open_path: no path given"));
}

TEST(OpenPathOf, AMissingFileIsLeftToHidapi) {
    vexotest::TempFolder folder;
    const std::string missing = folder.File("missing");
    EXPECT_EQ(hid_open_path(missing.c_str()), nullptr);
    const std::string expected = "Failed to open a device with path '" + missing + "': No such file or directory";
    EXPECT_EQ(hid_error(nullptr), std::wstring(expected.begin(), expected.end()));
}

}  // namespace
