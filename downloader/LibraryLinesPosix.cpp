/*
 * Points descriptor 1 at /dev/null while body runs, then restores it from a duplicate.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "LibraryLines.h"

void WithLibraryLinesAside(const std::function<void()>& body) {
    std::fflush(stdout);
    const int saved = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const bool aside = saved >= 0 && nowhere >= 0 && dup2(nowhere, STDOUT_FILENO) >= 0;
    if (nowhere >= 0) close(nowhere);
    body();
    // Empties what body left in the buffer while the descriptor still leads nowhere.
    std::fflush(stdout);
    if (aside) dup2(saved, STDOUT_FILENO);
    if (saved >= 0) close(saved);
}
