// The device selection's filters over enumerations as hidapi gives them.
#include "device/HidPaths.h"

#include <gtest/gtest.h>

namespace {

using vexo::HidInterface;

// Sends each row of a table through two chains of calls: the whole enumeration through
// PreferVendorDefined and PathsOf, and the same enumeration after WithIds has narrowed it to
// vendor 0x2047 and the row's product id. Entry fixes the vendor id, so rows differ only in path,
// product id, usage page and interface number. The expected paths are compared as vectors, so
// their order counts as well as their content.
HidInterface Entry(const std::string& path, std::uint16_t productId, std::uint16_t usagePage, int interface) {
    return {path, 0x2047, productId, usagePage, interface};
}

struct SelectionCase {
    const char* name;
    std::vector<HidInterface> enumerated;
    std::uint16_t productId;  // for the exact filter
    // Expected without the product filter, so it can be longer than the list below:
    // ExactIdsAsHidOpen expects loader and keypad here, but loader alone once product 0x0200 is
    // asked for.
    std::vector<std::string> keypadPaths;
    std::vector<std::string> keypadPathsWithIds;
};

// GoogleTest finds this by argument-dependent lookup and shows the row's name in failure messages
// instead of a dump of the object's bytes.
void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.name; }

class Selection : public testing::TestWithParam<SelectionCase> {};

TEST_P(Selection, ChoosesTheVendorDefinedInterface) {
    const SelectionCase& c = GetParam();
    EXPECT_EQ(vexo::PathsOf(vexo::PreferVendorDefined(c.enumerated)), c.keypadPaths);
    EXPECT_EQ(vexo::PathsOf(vexo::PreferVendorDefined(vexo::WithIds(c.enumerated, 0x2047, c.productId))),
              c.keypadPathsWithIds);
}

// The rows pin the lower edge of the preferred range: pages 0xFF00, 0xFFA0 and 0xFFFF win over a
// keyboard's 0x0001, while 0xFEFF does not. When no entry is in the range, the whole list comes
// back in its order. Product id 0 matches nothing in WithIds, whereas hid_enumerate takes 0 as a
// wildcard.
INSTANTIATE_TEST_SUITE_P(
    HidPaths, Selection,
    testing::Values(SelectionCase{"OneInterface", {Entry("a", 0x09BF, 0xFF00, 0)}, 0x09BF, {"a"}, {"a"}},
                    SelectionCase{"KeyboardFirst",
                                  {Entry("kbd", 0x09BF, 0x0001, 0), Entry("vendor", 0x09BF, 0xFF00, 1)},
                                  0x09BF,
                                  {"vendor"},
                                  {"vendor"}},
                    SelectionCase{"KeyboardSecond",
                                  {Entry("vendor", 0x09BF, 0xFFA0, 0), Entry("kbd", 0x09BF, 0x0001, 1)},
                                  0x09BF,
                                  {"vendor"},
                                  {"vendor"}},
                    SelectionCase{"NoUsagePageGivesTheFirst",
                                  {Entry("first", 0x09BF, 0, 0), Entry("second", 0x09BF, 0, 1)},
                                  0x09BF,
                                  {"first", "second"},
                                  {"first", "second"}},
                    SelectionCase{"OnlyAKeyboardGivesIt", {Entry("kbd", 0x09BF, 0x0001, 0)}, 0x09BF, {"kbd"}, {"kbd"}},
                    SelectionCase{"UsagePageBelowTheVendorRange",
                                  {Entry("kbd", 0x09BF, 0x0001, 0), Entry("other", 0x09BF, 0xFEFF, 1)},
                                  0x09BF,
                                  {"kbd", "other"},
                                  {"kbd", "other"}},
                    SelectionCase{"TwoCompositeKeypadsOnePathEach",
                                  {Entry("kbd1", 0x09BF, 0x0001, 0), Entry("vendor1", 0x09BF, 0xFF00, 1),
                                   Entry("vendor2", 0x09BF, 0xFFFF, 0), Entry("kbd2", 0x09BF, 0x0001, 1)},
                                  0x09BF,
                                  {"vendor1", "vendor2"},
                                  {"vendor1", "vendor2"}},
                    SelectionCase{"ExactIdsAsHidOpen",
                                  {Entry("loader", 0x0200, 0xFF00, 0), Entry("keypad", 0x09BF, 0xFF00, 0)},
                                  0x0200,
                                  {"loader", "keypad"},
                                  {"loader"}},
                    SelectionCase{"ProductZeroOpensNothing", {Entry("keypad", 0x09BF, 0xFF00, 0)}, 0, {"keypad"}, {}}),
    [](const testing::TestParamInfo<SelectionCase>& p) { return std::string(p.param.name); });

}  // namespace
