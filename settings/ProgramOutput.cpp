/*
 * Sends the program's text to standard output and its errors to standard error, flushing after
 * each message, and gives the library a sink that discards its lines.
 */
#include "ProgramOutput.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>

#include "common/StandardOutput.h"
#include "VexoApi.h"

namespace {

void DropLibraryLine(void*, const char*, std::size_t) {}

}  // namespace

void KeepLibraryLinesOffStandardOutput() {
    vexo::UseStandardOutputAsIs();
    vexo_set_output_sink(DropLibraryLine, nullptr);
}

void Say(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stdout, format, arguments);
    va_end(arguments);
    std::fflush(stdout);
}

// A failed write leaves the stream's error flag set, so one call at the end covers every earlier
// Say.
bool ProgramOutputWritten() { return std::fflush(stdout) == 0 && std::ferror(stdout) == 0; }

void Complain(const char* format, ...) {
    std::fputs("vexo-settings: ", stderr);
    std::va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fputs("\n", stderr);
    std::fflush(stderr);
}
