// The folder of the settings backups, opened so that what is done in it stays
// in it. One implementation per platform: BackupFolderLinux.cpp,
// BackupFolderWindows.cpp.
//
// On Linux the folder is used only when it belongs to the effective user and
// is no symbolic link; a missing one is made, with the missing folders above
// it, only inside a folder of the effective user (or of root), so that a run
// as root never leaves folders of its own in another user's home. Once open,
// every name is taken relative to the open folder and no link is followed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vexo {

// A lock file held by this process for as long as the object lives; the
// system lets it go when the process ends, however it ends.
class FileHold {
public:
    explicit FileHold(std::intptr_t held) : handle(held) {}
    ~FileHold();
    FileHold(const FileHold&) = delete;
    FileHold& operator=(const FileHold&) = delete;

private:
    std::intptr_t handle;  // the platform's handle of the open file
};

class BackupFolder {
public:
    // The folder at path (absolute), made when missing and make is true. Null,
    // with why not in a few words, when it cannot be used.
    static std::unique_ptr<BackupFolder> Open(const std::string& path, bool make, std::string& whyNot);
    ~BackupFolder();
    BackupFolder(const BackupFolder&) = delete;
    BackupFolder& operator=(const BackupFolder&) = delete;

    const std::string& path() const { return folderPath; }

    // The names of the folder's entries, in no order.
    std::vector<std::string> Names() const;

    // Writes content into a new file name, which must not exist: the file
    // appears whole or not at all. False with the cause otherwise.
    bool WriteNew(const std::string& name, const std::string& content, std::string& error);

    // The content of the regular file name (no link followed), at most
    // maxBytes of it; false when it is no such file or cannot be read.
    bool Read(const std::string& name, std::size_t maxBytes, std::string& content) const;

    // Removes the entry name: a link itself, never what it points to.
    void Remove(const std::string& name);

    // Holds the lock file name (made when missing) and writes this process's
    // id into it. Null when another process holds it, with that process's id
    // in holder, or when the file cannot be used (holder 0).
    std::unique_ptr<FileHold> Hold(const std::string& name, long& holder);

private:
    struct Place;  // the platform's handle of the open folder
    BackupFolder(std::string path, std::unique_ptr<Place> place);

    std::string folderPath;
    std::unique_ptr<Place> place;
};

}  // namespace vexo
