// The trace of a test build (VEXO_LOADER_TRACE): one line on standard error
// per failure, where no output of the program's own is fixed.
#include <cstdio>

#include "LoaderResult.h"

namespace vexo::bsl {

void Trace(const char* step, const LoaderResult& result) {
    std::fprintf(stderr, "loader trace: %s: %s\n", step, Describe(result).c_str());
    std::fflush(stderr);
}

}  // namespace vexo::bsl
