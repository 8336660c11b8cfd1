// Standard output as the downloader and vexo-settings write it: the
// messages' bytes as they stand, "\r\n" included.
#pragma once

// Called once, before the first message. One implementation per platform.
void UseStandardOutputAsIs();
