// The attached keypads as ZintalDownloaderUtility --list prints them.
#pragma once

namespace vexo::downloader {

// Prints the table (or, with json, the JSON) of the attached keypads; the
// program's exit code.
int RunKeypadList(bool json);

}  // namespace vexo::downloader
