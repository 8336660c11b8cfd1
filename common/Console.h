// Standard output of the library and the programs. The library prints its
// lines from its worker thread into the same stream as its caller, so every
// message is flushed at once: the lines keep the order in which they happen,
// also into a pipe or a file.
#pragma once

// The format checking of the messages: the platform's build may name
// another printf family (MinGW's C99 one is gnu_printf).
#ifndef VEXO_PRINTF_FAMILY
#define VEXO_PRINTF_FAMILY printf
#endif

namespace vexo {

// Writes a printf-style message as it stands (it carries its own line ends)
// and flushes.
void Print(const char* format, ...) __attribute__((format(VEXO_PRINTF_FAMILY, 1, 2)));

// Writes a message followed by a newline, flushing after both; the device
// probe's lines end this way rather than with "\r\n".
void PrintLine(const char* format, ...) __attribute__((format(VEXO_PRINTF_FAMILY, 1, 2)));

}  // namespace vexo
