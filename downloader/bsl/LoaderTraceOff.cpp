// The shipped layer traces nothing.
#include "LoaderResult.h"

namespace vexo::bsl {

void Trace(const char*, const LoaderResult&) {}

}  // namespace vexo::bsl
