// Standard output of the library and the programs. The library prints its
// lines from its worker thread into the same stream as its caller, so every
// message is flushed at once: the lines keep the order in which they happen,
// also into a pipe or a file. A binary (the library, a program) may hand its
// messages to a sink of its own instead.
#pragma once

#include <cstdarg>
#include <cstddef>

// The format checking of the messages: the platform's build may name
// another printf family (MinGW's C99 one is gnu_printf).
#ifndef VEXO_PRINTF_FAMILY
#define VEXO_PRINTF_FAMILY printf
#endif

namespace vexo {

// Takes one whole message, as it happens, from any thread.
using OutputSink = void (*)(void* context, const char* text, std::size_t length);

// From now on this binary's messages go to sink (null: standard output).
void SetOutputSink(OutputSink sink, void* context);

// Writes a printf-style message as it stands (it carries its own line ends)
// and flushes.
void Print(const char* format, ...) __attribute__((format(VEXO_PRINTF_FAMILY, 1, 2)));

// Print with its arguments in a list.
void PrintArguments(const char* format, std::va_list arguments);
// The same for a caller that prints only into a sink that was set: with
// none, the message is dropped.
void PrintToSetSink(const char* format, std::va_list arguments);

// Writes a message followed by a newline, flushed at once; the device
// probe's lines end this way rather than with "\r\n".
void PrintLine(const char* format, ...) __attribute__((format(VEXO_PRINTF_FAMILY, 1, 2)));

}  // namespace vexo
