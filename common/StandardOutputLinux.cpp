// A POSIX stream carries the bytes as they stand already.
#include "StandardOutput.h"

void UseStandardOutputAsIs() {}
