/*
 * Points stdout's descriptor at NUL while body runs, then restores it from a duplicate.
 */
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "LibraryLines.h"

void WithLibraryLinesAside(const std::function<void()>& body) {
    std::fflush(stdout);
    const int output = _fileno(stdout);
    const int saved = _dup(output);
    const int nowhere = _open("NUL", _O_WRONLY | _O_BINARY);
    // _dup2 returns 0 on success, not the new descriptor as POSIX dup2 does.
    const bool aside = saved >= 0 && nowhere >= 0 && _dup2(nowhere, output) == 0;
    if (nowhere >= 0) _close(nowhere);
    body();
    std::fflush(stdout);
    if (aside) _dup2(saved, output);
    if (saved >= 0) _close(saved);
}
