#include "KeypadListing.h"

#include "device/KeypadList.h"
#include "options/DownloaderOptions.h"
#include "messages/LibraryLines.h"
#include "console/Console.h"

namespace vexo::downloader {

int RunKeypadList(bool json) {
    std::vector<vexo::Keypad> keypads = vexo::AttachedKeypads();
    ReadIdentitiesQuietly(keypads);
    const std::string text = json ? vexo::FormatKeypadJson(keypads) : vexo::FormatKeypadTable(keypads);
    Print("%s", text.c_str());
    // An empty list counts as success too.
    return kDownloaderSucceeded;
}

}  // namespace vexo::downloader
