#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "StandardOutput.h"

namespace vexo {

// The C runtime's text mode would turn every "\n" into "\r\n", and so each
// message's "\r\n" into "\r\r\n"; binary mode writes the bytes.
void UseStandardOutputAsIs() { _setmode(_fileno(stdout), _O_BINARY); }

bool StandardOutputIsTerminal() { return _isatty(_fileno(stdout)) != 0; }

}  // namespace vexo
