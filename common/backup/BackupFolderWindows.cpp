// Windows: the folder by its path, made with the folders above it; a new
// file is written beside its name and then moved to it, which fails when
// the name is taken. The folder's path is UTF-8 (BackupDirectory); the
// system takes it in UTF-16, whatever the ANSI code page.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "BackupFolder.h"
#include "common/Utf8Path.h"

namespace vexo {

namespace {

namespace fs = std::filesystem;

// Reads GetLastError, so it must be called before any clean-up that could change it.
std::string Cause(const std::string& what, const std::string& path) {
    return "cannot " + what + " " + path + ": " + std::system_category().message(static_cast<int>(GetLastError()));
}

bool WriteWhole(const fs::path& path, const std::string& content) {
    // CREATE_NEW refuses an existing file, and the sharing mode 0 keeps others out while it is
    // written.
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    // Succeeds only when all bytes were taken and flushed, so that the move in WriteNew gives the
    // final name to a finished file.
    const bool ok = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
                    written == content.size() && FlushFileBuffers(file);
    CloseHandle(file);
    return ok;
}

}  // namespace

// No handle is held here: the methods build their paths from folderPath each time.
struct BackupFolder::Place {};

BackupFolder::BackupFolder(std::string path, std::unique_ptr<Place> handle)
    : folderPath(std::move(path)), place(std::move(handle)) {}

BackupFolder::~BackupFolder() = default;

std::unique_ptr<BackupFolder> BackupFolder::Open(const std::string& path, bool make, std::string& whyNot) {
    std::error_code error;
    const fs::path folder = Utf8Path(path);
    // A folder that exists already is no error. Without make, error stays clear and the check
    // below decides.
    if (make) fs::create_directories(folder, error);
    if (error) {
        whyNot = "cannot make " + path + ": " + error.message();
        return nullptr;
    }
    if (!fs::is_directory(folder, error)) {
        whyNot = path + (fs::exists(folder, error) ? " is not a folder" : " does not exist");
        return nullptr;
    }
    return std::unique_ptr<BackupFolder>(new BackupFolder(path, std::make_unique<Place>()));
}

std::vector<std::string> BackupFolder::Names() const {
    std::vector<std::string> names;
    std::error_code error;
    // A folder that cannot be opened gives the end iterator at once, and so an empty list.
    for (const auto& entry : fs::directory_iterator(Utf8Path(folderPath), error))
        names.push_back(Utf8Name(entry.path().filename()));
    return names;
}

bool BackupFolder::WriteNew(const std::string& name, const std::string& content, std::string& error) {
    const fs::path file = Utf8Path(folderPath) / Utf8Path(name);
    // In the same folder as the final name, so the move only renames; the leading dot keeps a
    // leftover from passing for a backup or a mark.
    const fs::path temporary = Utf8Path(folderPath) / Utf8Path("." + name + ".tmp");
    if (!WriteWhole(temporary, content)) {
        error = Cause("write", Utf8Name(file));
        DeleteFileW(temporary.c_str());
        return false;
    }
    // Without MOVEFILE_REPLACE_EXISTING a taken name makes the move fail; MOVEFILE_WRITE_THROUGH
    // returns only once the move is on the disk.
    if (!MoveFileExW(temporary.c_str(), file.c_str(), MOVEFILE_WRITE_THROUGH)) {
        error = Cause("create", Utf8Name(file));
        DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}

bool BackupFolder::Read(const std::string& name, std::size_t maxBytes, std::string& content) const {
    const fs::path file = Utf8Path(folderPath) / Utf8Path(name);
    std::error_code error;
    // symlink_status looks at the entry itself, so a link is refused whatever it points to. A file
    // larger than maxBytes is refused, not cut.
    if (!fs::is_regular_file(fs::symlink_status(file, error)) || fs::file_size(file, error) > maxBytes || error)
        return false;
    std::ifstream in(file, std::ios::binary);
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

void BackupFolder::Remove(const std::string& name) { DeleteFileW((Utf8Path(folderPath) / Utf8Path(name)).c_str()); }

// Closing the handle ends the sharing restriction, so that the next Hold can open the file.
FileHold::~FileHold() { CloseHandle(reinterpret_cast<HANDLE>(handle)); }

// Opened for writing without sharing the right to write: a second holder's
// open fails while the first has it, and it may still read the holder's id.
std::unique_ptr<FileHold> BackupFolder::Hold(const std::string& name, long& holder) {
    holder = 0;
    const std::filesystem::path path = Utf8Path(folderPath) / Utf8Path(name);
    // OPEN_ALWAYS makes the file or opens the one that an earlier holder left.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // Only a sharing violation is taken to mean another holder; after other failures holder
        // stays 0.
        if (GetLastError() == ERROR_SHARING_VIOLATION) {
            std::ifstream in(path, std::ios::binary);
            in >> holder;
        }
        return nullptr;
    }
    const std::string id = std::to_string(GetCurrentProcessId()) + "\r\n";
    DWORD written = 0;
    // A newly opened handle stands at offset 0, so this empties the file before the id goes in,
    // and nothing of a longer earlier id stays behind.
    if (SetEndOfFile(file) == 0 || !WriteFile(file, id.data(), static_cast<DWORD>(id.size()), &written, nullptr) ||
        written != id.size()) {
        CloseHandle(file);
        return nullptr;
    }
    return std::make_unique<FileHold>(reinterpret_cast<std::intptr_t>(file));
}

}  // namespace vexo
