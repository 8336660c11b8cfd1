#include "AccessHint.h"

#include "common/KeypadAccess.h"
#include "console/Console.h"

namespace vexo::downloader {

namespace {

bool hintGiven = false;

}  // namespace

void HintIfKeypadNotPermitted(std::uint16_t productId) {
    if (hintGiven || !KeypadAttachedButNotPermitted(productId)) return;
    hintGiven = true;
    Print("%s\r\n", KeypadAccessHint(productId).c_str());
}

}  // namespace vexo::downloader
