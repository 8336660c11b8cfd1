// Windows: the C runtime's text mode would turn every "\n" into "\r\n", and
// so each message's "\r\n" into "\r\r\n"; binary mode writes the bytes.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "StandardOutput.h"

void UseStandardOutputAsIs() { _setmode(_fileno(stdout), _O_BINARY); }
