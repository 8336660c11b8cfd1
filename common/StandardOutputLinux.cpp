#include <unistd.h>

#include "StandardOutput.h"

namespace vexo {

// A POSIX stream carries the bytes as they stand already.
void UseStandardOutputAsIs() {}

bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

}  // namespace vexo
