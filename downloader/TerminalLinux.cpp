/*
 * Asks the system whether descriptor 1 is a terminal; a pipe gives false.
 */
#include <unistd.h>

#include "Terminal.h"

bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }
