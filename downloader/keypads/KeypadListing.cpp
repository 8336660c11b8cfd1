#include "KeypadListing.h"

#include "DownloaderOptions.h"
#include "KeypadIdentity.h"
#include "LibraryLines.h"
#include "Console.h"

namespace vexo::downloader {

void ReadIdentitiesQuietly(std::vector<vexo::Keypad>& keypads) {
    WithLibraryLinesAside([&] { vexo::ReadKeypadIdentities(keypads); });
}

int RunKeypadList(bool json) {
    std::vector<vexo::Keypad> keypads = vexo::AttachedKeypads();
    ReadIdentitiesQuietly(keypads);
    const std::string text = json ? vexo::FormatKeypadJson(keypads) : vexo::FormatKeypadTable(keypads);
    Print("%s", text.c_str());
    return kDownloaderSucceeded;
}

}  // namespace vexo::downloader
