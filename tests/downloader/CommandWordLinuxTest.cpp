// Words of the command lines printed for a person, as a POSIX shell takes them.
#include <gtest/gtest.h>

#include <string>

#include "common/CommandWord.h"

namespace {

TEST(CommandWord, APosixShellTakesEachWordWhole) {
    const struct {
        std::string text;
        std::string word;
    } cases[] = {
        {"1-1.4", "1-1.4"},
        {"/home/ann/.local/state/vexo/settings-20261224T221500.123Z-SN-1@1-1.4.json",
         "/home/ann/.local/state/vexo/settings-20261224T221500.123Z-SN-1@1-1.4.json"},
        {"/home/John Smith/b.json", "'/home/John Smith/b.json'"},
        {"/home/J\xC3\xBCrgen/b.json", "'/home/J\xC3\xBCrgen/b.json'"},
        {"/tmp/it's $HOME `x`", "'/tmp/it'\\''s $HOME `x`'"},
        {"", "''"},
    };
    for (const auto& c : cases) EXPECT_EQ(CommandWord(c.text), c.word) << c.text;
}

}  // namespace
