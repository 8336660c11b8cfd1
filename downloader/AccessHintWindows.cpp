// Windows grants every user access to a HID device that is not a keyboard or
// a mouse: there is nothing to hint at.
#include "AccessHint.h"

void HintIfKeypadNotPermitted(std::uint16_t) {}
