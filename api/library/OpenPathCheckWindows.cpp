// Windows: hidapi's backend opens the path with CreateFile and fails cleanly
// for anything that is not a HID device interface.
#include "OpenPathCheck.h"

namespace vexo {

std::wstring OpenPathRefusal(const char* path) { return path == nullptr ? L"hid_open_path: no path given" : L""; }

}  // namespace vexo
