/*
 * Tells whether standard output took everything, flushing its buffered text first.
 */
#include <cstdio>

#include "Transcript.h"

namespace vexo::downloader {

bool TranscriptWhole() { return std::fflush(stdout) == 0 && std::ferror(stdout) == 0; }

}  // namespace vexo::downloader
