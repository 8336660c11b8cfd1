// Windows grants every user access to a HID device that is not a keyboard or
// a mouse: a keypad that shows is never one this user may not open.
#include "KeypadAccess.h"

namespace vexo {

bool KeypadAttachedButNotPermitted(std::uint16_t) { return false; }

std::string KeypadAccessHint(std::uint16_t) { return "Windows lets every user open the keypad."; }

}  // namespace vexo
