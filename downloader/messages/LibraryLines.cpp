#include "LibraryLines.h"

#include <cstddef>

#include "VexoApi.h"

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

}  // namespace vexo::downloader
