// Standard output as the downloader and vexo-settings write it: the
// messages' bytes as they stand, "\r\n" included. One implementation per
// platform.
#pragma once

namespace vexo {

// Called once, before the first message.
void UseStandardOutputAsIs();

// Whether a person watches the program's standard output.
bool StandardOutputIsTerminal();

}  // namespace vexo
