#include "LibraryLines.h"

#include <cstddef>

#include "VexoApi.h"
#include "common/KeypadIdentity.h"

namespace vexo::downloader {

namespace {

void DropLibraryLine(void*, const char*, std::size_t) {}

// Standard output again for the library's lines, also when body throws.
struct LinesBack {
    ~LinesBack() { vexo_set_output_sink(nullptr, nullptr); }
};

}  // namespace

void WithLibraryLinesAside(const std::function<void()>& body) {
    vexo_set_output_sink(DropLibraryLine, nullptr);
    const LinesBack back;
    body();
}

void ReadIdentitiesQuietly(std::vector<vexo::Keypad>& keypads) {
    WithLibraryLinesAside([&] { vexo::ReadKeypadIdentities(keypads); });
}

}  // namespace vexo::downloader
