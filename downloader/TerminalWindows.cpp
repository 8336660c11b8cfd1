/*
 * Asks the C runtime about stdout; _isatty promises only a nonzero value, not 1.
 */
#include <io.h>

#include <cstdio>

#include "Terminal.h"

bool StandardOutputIsTerminal() { return _isatty(_fileno(stdout)) != 0; }
