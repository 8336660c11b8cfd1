#include "ProgramOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

std::FILE* programOutput = stdout;

}  // namespace

bool KeepLibraryLinesOffStandardOutput() {
    std::fflush(stdout);
    const int original = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    std::FILE* copy = original >= 0 && null >= 0 ? fdopen(original, "w") : nullptr;
    if (copy == nullptr || dup2(null, STDOUT_FILENO) < 0) {
        Complain("cannot keep the library's lines off standard output: %s", std::strerror(errno));
        if (copy != nullptr)
            std::fclose(copy);
        else if (original >= 0)
            close(original);
        if (null >= 0) close(null);
        return false;
    }
    close(null);
    programOutput = copy;
    return true;
}

void Say(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::vfprintf(programOutput, format, arguments);
    va_end(arguments);
    std::fflush(programOutput);
}

bool ProgramOutputWritten() { return std::fflush(programOutput) == 0 && std::ferror(programOutput) == 0; }

void Complain(const char* format, ...) {
    std::fputs("vexo-settings: ", stderr);
    std::va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fputs("\n", stderr);
    std::fflush(stderr);
}
