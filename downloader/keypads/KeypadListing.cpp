#include "KeypadListing.h"

#include <system_error>
#include <thread>

#include "DownloaderOptions.h"
#include "LibraryLines.h"
#include "Console.h"

namespace vexo::downloader {

void ReadIdentitiesQuietly(std::vector<vexo::Keypad>& keypads) {
    WithLibraryLinesAside([&] {
        // All at once: each read waits mostly on its own keypad.
        std::vector<std::thread> readers;
        readers.reserve(keypads.size());  // only a thread's start may fail below
        for (vexo::Keypad& keypad : keypads) {
            try {
                readers.emplace_back([&keypad] { vexo::ReadKeypadIdentity(keypad); });
            } catch (const std::system_error&) {
                vexo::ReadKeypadIdentity(keypad);  // no thread to spare: on this one
            }
        }
        for (std::thread& reader : readers) reader.join();
    });
}

int RunKeypadList(bool json) {
    std::vector<vexo::Keypad> keypads = vexo::AttachedKeypads();
    ReadIdentitiesQuietly(keypads);
    const std::string text = json ? vexo::FormatKeypadJson(keypads) : vexo::FormatKeypadTable(keypads);
    Print("%s", text.c_str());
    return kDownloaderSucceeded;
}

}  // namespace vexo::downloader
