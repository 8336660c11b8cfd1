// The settings document: round trips, every check with the line it names,
// and the file around it.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "document/SettingsDocument.h"
#include "document/SettingsFile.h"

namespace {

namespace fs = std::filesystem;
using vexo::DocumentError;
using vexo::FormatSettingsDocument;
using vexo::ParseSettingsDocument;

// Tests the text form of keypad settings against one known record. Known() supplies the record,
// FormatSettingsDocument() turns it into text, and many tests swap a piece of that text before
// ParseSettingsDocument() reads it, then compare the record or the error's message and line. The
// replacements search for exact pieces of the formatted text, so a changed value in Known() or a
// changed layout also upsets the tables of cases. The last tests use DocumentLines directly and
// ReadSettingsFile() on files in a temporary folder.
DEVICE_INFO Known() {
    DEVICE_INFO settings;
    settings.led_level = 0x1f;
    settings.jack_status = 7;
    settings.keypad_table = 2;
    settings.led_state_jack_in = 3;
    settings.led_state_jack_out = 10;
    settings.dim_state_jack_in = 1;
    settings.dim_state_jack_out = 12;
    // The order matters to the table of bad documents: 0xa9 stands at index 13, counted from 0, so
    // its messages name code_table[13]. The codes 0x0f and 0x00 make a lost leading zero visible.
    const std::uint8_t codes[20] = {0x3a, 0x0f, 0x00, 0xff, 0x10, 0x21, 0x32, 0x43, 0x54, 0x65,
                                    0x76, 0x87, 0x98, 0xa9, 0xba, 0xcb, 0xdc, 0xed, 0xfe, 0x01};
    std::copy(std::begin(codes), std::end(codes), settings.code_table);
    settings.version = "3.4.1";
    settings.serial_number = "SN-4711";
    return settings;
}

// Compares with EXPECT, so one run reports each field that differs instead of stopping at the
// first. A field added to DEVICE_INFO has to be added here too, or a round trip that loses it
// passes unnoticed.
void ExpectSame(const DEVICE_INFO& got, const DEVICE_INFO& expected) {
    EXPECT_EQ(got.led_level, expected.led_level);
    EXPECT_EQ(got.jack_status, expected.jack_status);
    EXPECT_EQ(got.keypad_table, expected.keypad_table);
    EXPECT_EQ(got.led_state_jack_in, expected.led_state_jack_in);
    EXPECT_EQ(got.led_state_jack_out, expected.led_state_jack_out);
    EXPECT_EQ(got.dim_state_jack_in, expected.dim_state_jack_in);
    EXPECT_EQ(got.dim_state_jack_out, expected.dim_state_jack_out);
    EXPECT_TRUE(std::equal(std::begin(got.code_table), std::end(got.code_table), std::begin(expected.code_table)));
    EXPECT_EQ(got.version, expected.version);
    EXPECT_EQ(got.serial_number, expected.serial_number);
}

// The line (from 1) on which needle first stands in text.
int LineOf(const std::string& text, const std::string& needle) {
    const auto at = text.find(needle);
    EXPECT_NE(at, std::string::npos) << needle;
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

TEST(SettingsDocument, IsTheDocumentOfTheManPage) {
    const std::string text = FormatSettingsDocument(Known());
    EXPECT_TRUE(
        text.starts_with("{\n  \"format\": \"vexo-settings\",\n  \"format_version\": 1,\n"
                         "  \"firmware_version\": \"3.4.1\",\n  \"serial_number\": \"SN-4711\",\n"))
        << text;
    EXPECT_NE(text.find("\"jack_in\": {\n    \"led\": 3,\n    \"dim\": 1\n  },"), std::string::npos) << text;
    EXPECT_NE(text.find("\"code_table\": [\n    \"3A\",\n    \"0F\",\n    \"00\",\n    \"FF\","), std::string::npos);
    EXPECT_TRUE(text.ends_with("\n  \"jack_status\": 7\n}\n")) << text;
}

TEST(SettingsDocument, RoundTripsEveryField) {
    DEVICE_INFO extremes = Known();
    extremes.led_level = 255;
    extremes.keypad_table = 0;
    extremes.dim_state_jack_out = 0;
    extremes.serial_number = "";
    extremes.version = "";
    for (const DEVICE_INFO& settings : {Known(), extremes}) {
        DEVICE_INFO parsed;
        DocumentError error;
        ASSERT_TRUE(ParseSettingsDocument(FormatSettingsDocument(settings), parsed, error)) << error.message;
        ExpectSame(parsed, settings);
    }
}

TEST(SettingsDocument, TakesADocumentWithoutWhatTheKeypadOnlyReports) {
    std::string text = FormatSettingsDocument(Known());
    // The 31 characters are the whole line: 2 spaces, 18 for the quoted name, 2 for the colon and
    // space, 7 for the quoted value, the comma and the newline.
    text.replace(text.find("  \"firmware_version\": \"3.4.1\",\n"), 31, "");
    // The last member goes together with the comma before it, 20 characters in all; a comma left
    // in front of the closing brace would be invalid JSON.
    text.replace(text.find(",\n  \"jack_status\": 7"), 20, "");
    DEVICE_INFO parsed;
    DocumentError error;
    ASSERT_TRUE(ParseSettingsDocument(text, parsed, error)) << error.message << "\n" << text;
    DEVICE_INFO expected = Known();
    expected.version = "";
    expected.jack_status = 0;
    ExpectSame(parsed, expected);
}

TEST(SettingsDocument, KeepsTheKeypadsTextsThatAreNoUtf8) {
    DEVICE_INFO settings = Known();
    // A lone 0xFF byte is never valid UTF-8, so it cannot stand in JSON as it is. It is written as
    // the character of the same number, U+00FF, in escaped form.
    settings.version = "\xff";
    const std::string text = FormatSettingsDocument(settings);
    EXPECT_NE(text.find("\"firmware_version\": \"\\u00ff\""), std::string::npos) << text;
}

// Every byte a keypad's serial number can hold (all but zero), a keypad's
// worth at a time, comes back as it was.
TEST(SettingsDocument, KeepsSerialNumbersOfEveryByte) {
    // Starts at 1, 25, 49 and so on up to 241: ten texts of 24 bytes, the longest serial number
    // the parser takes, and a last one of 15 (241 to 255).
    for (unsigned first = 1; first < 256; first += 24) {
        DEVICE_INFO settings = Known();
        settings.serial_number.clear();
        for (unsigned byte = first; byte < std::min(first + 24, 256U); ++byte) settings.serial_number += char(byte);
        const std::string text = FormatSettingsDocument(settings);
        // Works whether char is signed or not: a byte from 0x80 up is negative in the first case
        // and fails c >= 0x20; in the second it fails c < 0x7F.
        EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return c == '\n' || (c >= 0x20 && c < 0x7F); }))
            << "the document is printable ASCII";
        DEVICE_INFO parsed;
        DocumentError error;
        ASSERT_TRUE(ParseSettingsDocument(text, parsed, error)) << error.message;
        EXPECT_EQ(parsed.serial_number, settings.serial_number) << "from byte " << first;
    }
}

// What the keypad could not hold: a zero byte, a character beyond one byte.
TEST(SettingsDocument, RefusesSerialNumbersNoKeypadHolds) {
    // The doubled backslash puts the escape itself into the JSON text, so the parser has to decode
    // it before it can judge the character. U+0100 is one past the highest that fits in a byte.
    for (const char* serial : {"SN-\\u0000", "SN-\\u0100", "SN-\\u20ac"}) {
        std::string text = FormatSettingsDocument(Known());
        text.replace(text.find("SN-4711"), 7, serial);
        DEVICE_INFO parsed;
        DocumentError error;
        EXPECT_FALSE(ParseSettingsDocument(text, parsed, error)) << serial;
        EXPECT_EQ(error.message, std::string("serial_number must be a text of at most 24 characters from U+0001 to "
                                             "U+00FF (a byte each), not \"") +
                                     serial + "\"");
    }
}

// Documents that a careless reader would overflow its stack on: refused at
// the depth the format needs, in a child whose stack is small.
TEST(SettingsDocument, RefusesDeepNestingWithoutDeepRecursion) {
    // Two runs of 32700 brackets make 65400 bytes, just under the 64 KiB (65536) that a settings
    // file may have, so a file could carry this nesting.
    constexpr int kDepth = 32700;
    const std::string lists = std::string(kDepth, '[') + std::string(kDepth, ']');
    std::string objects;
    // Each opening takes 5 characters, so 32700 / 5 = 6540 objects fill as many bytes as one run
    // of brackets.
    for (int i = 0; i < kDepth / 5; ++i) objects += "{\"a\":";
    objects += "1" + std::string(kDepth / 5, '}');
    // The nesting stands alone, under "format" and under "serial_number". In each place the depth
    // error has to win over a complaint about a wrong type or a missing member.
    const std::string documents[] = {
        lists,
        "{\"format\": " + lists + "}",
        "{\"format\": \"vexo-settings\", \"format_version\": 1,\n\"serial_number\": " + objects + "}",
    };
    for (const std::string& text : documents) {
        // The small stack and a crash both stay in the child: a lowered hard limit cannot be
        // raised again without privilege, and an overflow kills only that process, so the parent
        // can report it and go on.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const rlimit small{256 * 1024, 256 * 1024};
            DEVICE_INFO parsed;
            DocumentError error;
            // A setrlimit() that fails counts as a failed test too: with the usual stack, a deep
            // recursion could pass unnoticed.
            const bool refused =
                setrlimit(RLIMIT_STACK, &small) == 0 && !ParseSettingsDocument(text, parsed, error) &&
                error.message == "objects and lists nest deeper than the 2 levels of a settings document";
            _exit(refused ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A stack overflow shows as a signal, a wrong or missing error as exit status 1.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << (WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                    : "not refused as it should")
            << ": " << text.substr(0, 40);
    }
}

// A message quotes the start of what is wrong, however long it is.
TEST(SettingsDocument, QuotesOnlyTheStartOfAnOffendingValue) {
    const std::string huge(20000, 'A');
    struct Case {
        std::string from, to, message;
    };
    // A quotation stops after 40 characters and gets "...": the opening quote and 39 A's, or the
    // bracket, the quote and 38. An empty message means that only the length is checked. Where the
    // member's name is replaced, led_level is missing as well, but the unknown member is what gets
    // reported.
    const Case cases[] = {
        {"\"SN-4711\"", "\"" + huge + "\"",
         "serial_number must be a text of at most 24 characters from U+0001 to U+00FF (a byte each), not \"" +
             std::string(39, 'A') + "..."},
        {"\"vexo-settings\"", "\"" + huge + "\"",
         "\"format\" is \"" + std::string(39, 'A') + "..., not \"vexo-settings\": this is no settings document"},
        {"\"led_level\": 31", "\"led_level\": [" + std::string(5000, '2') + "]",
         "number overflow parsing '" + std::string(40, '2') + "...'"},
        {"\"led_level\": 31", "\"led_level\": [" + std::string(2000, '"') + "]", ""},
        {"\"led_level\": 31", "\"led_level\": [\"" + huge + "\"]",
         "led_level must be a whole number from 0 to 255, not [\"" + std::string(38, 'A') + "..."},
        {"\"led_level\": 31", "\"" + huge + "\": 31", "unknown member \"" + std::string(39, 'A') + "..."},
        {"\"SN-4711\"", "\"" + huge, ""},
    };
    for (const Case& c : cases) {
        std::string text = FormatSettingsDocument(Known());
        text.replace(text.find(c.from), c.from.size(), c.to);
        DEVICE_INFO parsed;
        DocumentError error;
        EXPECT_FALSE(ParseSettingsDocument(text, parsed, error));
        EXPECT_LT(error.message.size(), 200U) << error.message.substr(0, 300);
        if (!c.message.empty()) {
            EXPECT_EQ(error.message, c.message);
        }
    }
}

// One replacement that spoils the known document, and the error it must give. When from is null
// there is nothing to replace, and to is the whole document.
struct BadDocument {
    const char* name;
    const char* from;     // replaced in the known document...
    const char* to;       // ...by this
    const char* lineOf;   // the error's line: where this stands in the changed text ("" for line 1)
    const char* message;  // nullptr: the JSON library's own reason, worded differently by its releases
};
// GoogleTest finds this function by the argument's type and prints the case's name; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const BadDocument& c, std::ostream* os) { *os << c.name; }

const BadDocument kBadDocuments[] = {
    {"Syntax", "\"led_level\": 31,", "\"led_level\": 31,,", "31,,",
     "syntax error while parsing object key - unexpected ','; expected string literal"},
    {"Empty", nullptr, "", "", nullptr},
    {"NoObject", nullptr, "[1, 2]", "", "the document is not a JSON object"},
    {"NoFormat", "\"format\": \"vexo-settings\",", "", "", "\"format\" is missing"},
    {"OtherFormat", "\"vexo-settings\"", "\"photos\"", "photos",
     "\"format\" is \"photos\", not \"vexo-settings\": this is no settings document"},
    {"LaterVersion", "\"format_version\": 1", "\"format_version\": 2", "format_version",
     "format version 2 is not supported (this program reads 1)"},
    {"VersionFraction", "\"format_version\": 1", "\"format_version\": 1.0", "format_version",
     "format version 1.0 is not supported (this program reads 1)"},
    {"VersionExponent", "\"format_version\": 1", "\"format_version\": 1e0", "format_version",
     "format version 1.0 is not supported (this program reads 1)"},
    {"UnknownMember", "\"led_level\": 31,", "\"led_level\": 31,\n  \"led_levle\": 4,", "led_levle",
     "unknown member \"led_levle\""},
    {"Twice", "\"led_level\": 31,", "\"led_level\": 31,\n  \"led_level\": 4,", "\"led_level\": 4",
     "\"led_level\" is given twice"},
    {"Missing", "\"led_level\": 31,", "", "", "\"led_level\" is missing"},
    {"LevelTooHigh", "\"led_level\": 31", "\"led_level\": 256", "256",
     "led_level must be a whole number from 0 to 255, not 256"},
    {"LevelNegative", "\"led_level\": 31", "\"led_level\": -1", "-1",
     "led_level must be a whole number from 0 to 255, not -1"},
    {"LevelFraction", "\"led_level\": 31", "\"led_level\": 3.5", "3.5",
     "led_level must be a whole number from 0 to 255, not 3.5"},
    {"LevelText", "\"led_level\": 31", "\"led_level\": \"31\"", "\"31\"",
     "led_level must be a whole number from 0 to 255, not \"31\""},
    {"JackNoObject", "\"jack_in\": {\n    \"led\": 3,\n    \"dim\": 1\n  }", "\"jack_in\": 3", "\"jack_in\"",
     "jack_in must be an object with \"led\" and \"dim\""},
    {"JackDimMissing", "\"led\": 3,\n    \"dim\": 1", "\"led\": 3", "\"jack_in\"", "\"jack_in.dim\" is missing"},
    {"JackUnknownMember", "\"led\": 3,", "\"led\": 3,\n    \"blink\": 1,", "blink", "unknown member \"jack_in.blink\""},
    {"JackOutOfRange", "\"led\": 10", "\"led\": 1000", "1000",
     "jack_out.led must be a whole number from 0 to 255, not 1000"},
    {"KeypadTable", "\"keypad_table\": 2", "\"keypad_table\": 3", "\"keypad_table\"",
     "keypad_table must be a whole number from 0 to 2, not 3"},
    {"CodeTableShort", "\"3A\",\n", "", "\"code_table\"", "code_table must be a list of 20 key codes, not 19"},
    {"CodeTableLong", "\"3A\",", "\"3A\", \"3A\",", "\"code_table\"",
     "code_table must be a list of 20 key codes, not 21"},
    {"CodeNotHex", "\"A9\"", "\"G1\"", "G1", "code_table[13] must be a key code of one or two hex digits, not \"G1\""},
    {"CodeTooLong", "\"A9\"", "\"A9F\"", "A9F",
     "code_table[13] must be a key code of one or two hex digits, not \"A9F\""},
    {"CodeNumber", "\"A9\"", "169", "169", "code_table[13] must be a key code of one or two hex digits, not 169"},
    {"SerialTooLong", "\"SN-4711\"", "\"1234567890123456789012345\"", "12345",
     "serial_number must be a text of at most 24 characters from U+0001 to U+00FF (a byte each), not "
     "\"1234567890123456789012345\""},
    {"SerialNumber", "\"SN-4711\"", "4711", "4711",
     "serial_number must be a text of at most 24 characters from U+0001 to U+00FF (a byte each), not 4711"},
    {"FirmwareVersionNoText", "\"3.4.1\"", "341", "341",
     "firmware_version must be a text of characters from U+0001 to U+00FF, not 341"},
    {"JackStatus", "\"jack_status\": 7", "\"jack_status\": 300", "300",
     "jack_status must be a whole number from 0 to 255, not 300"},
};

class BadDocuments : public testing::TestWithParam<BadDocument> {};

TEST_P(BadDocuments, AreRefusedWithTheirLine) {
    const BadDocument& bad = GetParam();
    std::string text = bad.from == nullptr ? bad.to : FormatSettingsDocument(Known());
    if (bad.from != nullptr) {
        const auto at = text.find(bad.from);
        ASSERT_NE(at, std::string::npos) << bad.from;
        text.replace(at, std::string(bad.from).size(), bad.to);
    }
    // Looked up after the replacement, because some rows add or remove a newline and so move the
    // lines that follow.
    const int line = std::string(bad.lineOf).empty() ? 1 : LineOf(text, bad.lineOf);
    DEVICE_INFO settings;
    // A mark to recognise afterwards: a refused document must leave the caller's record alone, so
    // this text has to survive the call.
    settings.serial_number = "untouched";
    DocumentError error;
    EXPECT_FALSE(ParseSettingsDocument(text, settings, error)) << text;
    if (bad.message != nullptr) {
        EXPECT_EQ(error.message, bad.message) << text;
    } else {
        // The reason alone: without the library's exception name and position.
        EXPECT_NE(error.message, "");
        EXPECT_EQ(error.message.find("json.exception"), std::string::npos) << error.message;
        EXPECT_EQ(error.message.find("column"), std::string::npos) << error.message;
    }
    EXPECT_EQ(error.line, line) << text;
    EXPECT_EQ(settings.serial_number, "untouched");
}

// The case's name ends the test's name, as in Each/BadDocuments.AreRefusedWithTheirLine/Syntax, so
// names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Each, BadDocuments, testing::ValuesIn(kBadDocuments),
                         [](const testing::TestParamInfo<BadDocument>& each) { return each.param.name; });

TEST(DocumentLines, NameTheLineOfAValueThatEndsItsLine) {
    // A number ends only at the next character, here a newline; a CR LF
    // document counts its lines the same way.
    for (const std::string end : {"\n", "\r\n"}) {
        // Six lines: the brace, "a": 1, a lone comma, "b": [2, then 3] and the closing brace. The
        // parser knows that the 1 is complete only once it has read the newline after it; a line
        // taken at that moment would be 3 for /a instead of 2.
        const std::string text = "{" + end + "\"a\": 1" + end + "," + end + "\"b\": [2," + end + "3]" + end + "}";
        vexo::DocumentLines lines;
        DocumentError error;
        ASSERT_TRUE(lines.Read(text, 2, error)) << error.message;
        // Values are named by JSON Pointer: the empty path is the whole document, and /b/1 is the
        // second element of the list b.
        EXPECT_EQ(lines.LineOf(""), 1);
        EXPECT_EQ(lines.LineOf("/a"), 2);
        EXPECT_EQ(lines.LineOf("/b"), 4);
        EXPECT_EQ(lines.LineOf("/b/0"), 4);
        EXPECT_EQ(lines.LineOf("/b/1"), 5);
    }
}

class SettingsFile : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vexo-settings-file-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory = pattern;
    }
    void TearDown() override { fs::remove_all(directory); }

    static std::string Content(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::size_t Entries() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(directory), {}));
    }

    fs::path directory;
};

TEST_F(SettingsFile, NamesTheFileAndLineThatIsWrong) {
    struct Case {
        std::string name;
        std::string content;  // empty: no such file
        std::string error;    // after the path
    };
    const std::string big(vexo::kMaxDocumentBytes + 1, ' ');
    const Case cases[] = {
        {"missing.json", "", ": cannot open: No such file or directory"},
        {"big.json", big, ": larger than 64 KiB: this is no settings document"},
        {"bad.json", "{\n  \"format\": \"vexo-settings\",\n  \"format_version\": 3\n}\n",
         ":3: format version 3 is not supported (this program reads 1)"},
    };
    for (const Case& c : cases) {
        const fs::path file = directory / c.name;
        if (!c.content.empty()) std::ofstream(file) << c.content;
        DEVICE_INFO settings;
        std::string error;
        EXPECT_FALSE(vexo::ReadSettingsFile(file.string(), settings, error));
        // The path comes first, then the line if there is one, as in "bad.json:3: format version
        // 3...". That document lacks the settings themselves too, yet the version is reported, so
        // it is checked ahead of missing members.
        EXPECT_EQ(error, file.string() + c.error);
    }
    std::string error;
    DEVICE_INFO settings;
    // On Linux a folder can be opened for reading and fails only at the read, so it needs a
    // message of its own.
    EXPECT_FALSE(vexo::ReadSettingsFile(directory.string(), settings, error));
    EXPECT_EQ(error, directory.string() + ": is no regular file: settings are read from files only");
}

}  // namespace
