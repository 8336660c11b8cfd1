// The variants of the model (the loader's, the interfaces'): traits and names.
#include "VexoSim.h"

namespace vexosim {

// The two traits are independent: InheritUnlockOpenVersion satisfies both this test and
// AnswersVersionLocked.
bool InheritsUnlock(LoaderVariant variant) {
    return variant == LoaderVariant::InheritUnlock || variant == LoaderVariant::InheritUnlockOpenVersion;
}

bool AnswersVersionLocked(LoaderVariant variant) {
    return variant == LoaderVariant::OpenVersion || variant == LoaderVariant::InheritUnlockOpenVersion;
}

const char* LoaderVariantName(LoaderVariant variant) {
    switch (variant) {
    case LoaderVariant::Strict:
        return "strict";
    case LoaderVariant::InheritUnlock:
        return "inherit-unlock";
    case LoaderVariant::OpenVersion:
        return "open-version";
    case LoaderVariant::InheritUnlockOpenVersion:
        return "inherit-unlock-open-version";
    }
    // Reached only by a value outside the enumerators listed above.
    return "unknown";
}

// Searches by LoaderVariantName, so both directions share one set of spellings. A new variant must
// also be in kLoaderVariants to be found. The match is exact and case-sensitive, and variant stays
// unchanged when nothing matches.
bool ParseLoaderVariant(const std::string& name, LoaderVariant& variant) {
    for (LoaderVariant v : kLoaderVariants) {
        if (name == LoaderVariantName(v)) {
            variant = v;
            return true;
        }
    }
    return false;
}

const char* InterfaceLayoutName(InterfaceLayout layout) {
    switch (layout) {
    case InterfaceLayout::Single:
        return "single";
    case InterfaceLayout::VendorFirst:
        return "vendor-first";
    case InterfaceLayout::KeyboardFirst:
        return "keyboard-first";
    }
    return "unknown";
}

// Works like ParseLoaderVariant: layout is written only on a match, and "unknown" is not accepted
// unless a listed layout lacks a name.
bool ParseInterfaceLayout(const std::string& name, InterfaceLayout& layout) {
    for (InterfaceLayout l : kInterfaceLayouts) {
        if (name == InterfaceLayoutName(l)) {
            layout = l;
            return true;
        }
    }
    return false;
}

}  // namespace vexosim
