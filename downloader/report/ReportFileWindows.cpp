// Windows: FILE_APPEND_DATA and LockFileEx on the whole file, which every
// process that opened it takes turns on. The name goes to the system in
// UTF-16.
#include <windows.h>

#include "ReportFile.h"
#include "common/Utf8Path.h"

namespace vexo::downloader {

namespace {

std::string SystemMessage(DWORD code) {
    char text[256] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                        text, sizeof text, nullptr);
    std::string message(text, length);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message.empty() ? "system error " + std::to_string(code) : message;
}

}  // namespace

struct ReportFile::Platform {
    HANDLE file = INVALID_HANDLE_VALUE;
};

ReportFile::ReportFile(std::string path, std::unique_ptr<Platform> own)
    : filePath(std::move(path)), platform(std::move(own)) {}

ReportFile::~ReportFile() { CloseHandle(platform->file); }

std::unique_ptr<ReportFile> ReportFile::Open(const std::string& path, std::string& error) {
    const HANDLE file = CreateFileW(Utf8Path(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = SystemMessage(GetLastError());
        return nullptr;
    }
    auto platform = std::make_unique<Platform>();
    platform->file = file;
    return std::unique_ptr<ReportFile>(new ReportFile(path, std::move(platform)));
}

bool ReportFile::Append(const std::string& line, std::string& error) {
    OVERLAPPED whole{};
    if (!LockFileEx(platform->file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
        error = "cannot lock it: " + SystemMessage(GetLastError());
        return false;
    }
    DWORD written = 0;
    const BOOL wrote = WriteFile(platform->file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    const DWORD writeError = GetLastError();
    OVERLAPPED unlock{};
    UnlockFileEx(platform->file, 0, MAXDWORD, MAXDWORD, &unlock);
    if (wrote && written == line.size()) return true;
    error = !wrote ? SystemMessage(writeError) : "only a part of the record was written (is the disk full?)";
    return false;
}

}  // namespace vexo::downloader
