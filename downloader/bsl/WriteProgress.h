// Progress of the loader layer's file write, for a display that a person
// watches. The layer's C interface stays as it is; this is told from inside
// BSL_RX_TXT_File.
#pragma once

#include <cstddef>

namespace vexo::bsl {

// Told after each data block of a file write: the image's bytes written so
// far and its total.
using WriteProgressSink = void (*)(std::size_t done, std::size_t total, void* context);

// Tells sink (with context) about every file write while the object lives;
// one at a time.
class WriteProgressScope {
public:
    WriteProgressScope(WriteProgressSink sink, void* context);
    ~WriteProgressScope();
    WriteProgressScope(const WriteProgressScope&) = delete;
    WriteProgressScope& operator=(const WriteProgressScope&) = delete;
};

}  // namespace vexo::bsl
