// Linux: the file behind descriptor 1, by its link in /proc.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "Transcript.h"

namespace vexo::downloader {

std::optional<std::string> TranscriptFile() {
    struct stat status{};
    if (::fstat(STDOUT_FILENO, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/fd/1", path, sizeof path);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) return std::nullopt;
    return std::string(path, static_cast<std::size_t>(length));
}

}  // namespace vexo::downloader
