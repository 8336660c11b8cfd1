// Windows: hidapi's device paths carry no port, and the location path is not
// read yet, so the port is unknown and a run keeps to the first keypad.
#include "UsbPort.h"

namespace vexo {

std::string UsbPortOf(const std::string&) { return {}; }

}  // namespace vexo
