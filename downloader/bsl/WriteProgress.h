// Progress of the loader layer's image write, for a display that a person
// watches.
#pragma once

#include <cstddef>

namespace vexo::bsl {

// Told after each data block of a write: the image's bytes written so far
// and its total.
using WriteProgressSink = void (*)(std::size_t done, std::size_t total, void* context);

// Whom a write tells (nobody without a sink), with context.
struct WriteProgress {
    WriteProgressSink sink = nullptr;
    void* context = nullptr;
};

}  // namespace vexo::bsl
