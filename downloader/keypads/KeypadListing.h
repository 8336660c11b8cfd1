// The attached keypads as ZintalDownloaderUtility --list prints them.
#pragma once

#include <vector>

#include "KeypadList.h"

namespace vexo::downloader {

// Reads each keypad's serial number and firmware version with the library's
// lines set aside, the keypads at the same time.
void ReadIdentitiesQuietly(std::vector<vexo::Keypad>& keypads);

// Prints the table (or, with json, the JSON) of the attached keypads; the
// program's exit code.
int RunKeypadList(bool json);

}  // namespace vexo::downloader
