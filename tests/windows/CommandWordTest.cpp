// Words of the command lines printed for a person, as cmd and PowerShell
// take them.
#include <gtest/gtest.h>

#include <string>

#include "common/CommandWord.h"

namespace {

// Expects plain paths unchanged, and double quotes around text that is empty or holds a space,
// parentheses, comma or ampersand; backslashes stay single inside the quotes.
TEST(CommandWord, CmdAndPowerShellTakeEachWordWhole) {
    // The empty text needs its quotes, as without them the argument would vanish from the command
    // line.
    const struct {
        std::string text;
        std::string word;
    } cases[] = {
        {"C:\\users\\ann\\AppData\\Local\\Vexo\\b.json", "C:\\users\\ann\\AppData\\Local\\Vexo\\b.json"},
        {"C:\\users\\John Smith\\b.json", "\"C:\\users\\John Smith\\b.json\""},
        {"C:\\users\\J\xC3\xBCrgen M\xC3\xBCller\\b.json", "\"C:\\users\\J\xC3\xBCrgen M\xC3\xBCller\\b.json\""},
        {"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(4)", "\"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(4)\""},
        {"C:\\a,b&c.json", "\"C:\\a,b&c.json\""},
        {"", "\"\""},
    };
    // EXPECT_EQ lets the remaining cases run after a mismatch.
    for (const auto& c : cases) EXPECT_EQ(CommandWord(c.text), c.word) << c.text;
}

}  // namespace
