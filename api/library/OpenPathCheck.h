// What the library's hid_open_path lets through to hidapi's backend. One
// implementation per platform: OpenPathCheckLinux.cpp,
// OpenPathCheckWindows.cpp.
#pragma once

#include <string>

namespace vexo {

// Empty when path may be given to hidapi's hid_open_path; otherwise the error
// text that hid_error(NULL) then gives.
std::wstring OpenPathRefusal(const char* path);

}  // namespace vexo
