// The file that --report FILE names, open for appending for the whole run.
// Every record goes in with one write under an exclusive lock of the whole
// file, so that the records of runs at once (one process per keypad) never
// interleave; the file is never truncated or replaced. One implementation per
// platform.
#pragma once

#include <memory>
#include <string>

namespace vexo::downloader {

class ReportFile {
public:
    // Opens path for appending, creating it when missing; nothing, with the
    // reason in error, when it cannot be opened.
    static std::unique_ptr<ReportFile> Open(const std::string& path, std::string& error);
    ~ReportFile();
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    // Appends line whole at the file's end; false, with the reason in error,
    // when it was not written whole.
    bool Append(const std::string& line, std::string& error);

    const std::string& path() const { return filePath; }

private:
    struct Platform;
    ReportFile(std::string path, std::unique_ptr<Platform> platform);

    std::string filePath;
    std::unique_ptr<Platform> platform;
};

}  // namespace vexo::downloader
