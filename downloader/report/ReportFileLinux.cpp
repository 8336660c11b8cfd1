// Linux: O_APPEND and flock, which every process that opened the file takes
// turns on.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ReportFile.h"

namespace vexo::downloader {

struct ReportFile::Platform {
    int file = -1;
};

ReportFile::ReportFile(std::string path, std::unique_ptr<Platform> own)
    : filePath(std::move(path)), platform(std::move(own)) {}

ReportFile::~ReportFile() { ::close(platform->file); }

std::unique_ptr<ReportFile> ReportFile::Open(const std::string& path, std::string& error) {
    const int file = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (file < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    auto platform = std::make_unique<Platform>();
    platform->file = file;
    return std::unique_ptr<ReportFile>(new ReportFile(path, std::move(platform)));
}

bool ReportFile::Append(const std::string& line, std::string& error) {
    while (::flock(platform->file, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        error = std::string("cannot lock it: ") + std::strerror(errno);
        return false;
    }
    ssize_t written = 0;
    do {
        written = ::write(platform->file, line.data(), line.size());
    } while (written < 0 && errno == EINTR);
    const int writeError = errno;
    ::flock(platform->file, LOCK_UN);
    if (written == static_cast<ssize_t>(line.size())) return true;
    // A short write leaves a part of a line; the next record still starts
    // on a line of its own when the reader splits at the line ends.
    error = written < 0 ? std::strerror(writeError) : "only a part of the record was written (is the disk full?)";
    return false;
}

}  // namespace vexo::downloader
