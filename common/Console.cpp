/*
 * Formats each message through a va_list into stdout and flushes before returning, so nothing
 * waits in the buffer.
 */
#include "Console.h"

#include <cstdarg>
#include <cstdio>

namespace vexo {

void Print(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::fflush(stdout);
}

void PrintLine(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    // Added before the flush, so format needs no line end.
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace vexo
