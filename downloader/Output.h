// Standard output of the downloader. The library prints its own lines to the
// same stream from its worker thread, so every message is flushed at once to
// keep the two in the order in which they happen, also into a pipe or a file.
#pragma once

// Writes a printf-style message as it stands (it carries its own line ends)
// and flushes.
void Print(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));

// Writes a message followed by a newline, flushing after both; the probe's
// lines end this way rather than with "\r\n".
void PrintLine(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
