/*
 * Keeps the backup folder as an open descriptor and reaches its entries relative to it, so that
 * another folder put at the same path later does not redirect the work. Open climbs to the nearest
 * existing folder, makes what is missing below it and checks the owner of the result; the
 * descriptor then passes to Place, which closes it. New files go through a temporary name and a
 * hard link. Locks are flock locks, which a FileHold owns apart from the folder.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "BackupFolder.h"

namespace vexo {

namespace {

namespace fs = std::filesystem;

// The mode of the backup folder itself: the settings are the user's own.
constexpr mode_t kFolderMode = 0700;
// The folders made above it, less the umask, as mkdir -p makes them.
constexpr mode_t kParentMode = 0777;

// An id without an account, or whose entry does not fit the buffer, gives for example "with id
// 1000", which still reads well after "user".
std::string UserName(uid_t user) {
    passwd entry{};
    passwd* found = nullptr;
    char buffer[1024];
    if (getpwuid_r(user, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) return found->pw_name;
    return "with id " + std::to_string(user);
}

// Reads errno, so it must be called before another system call can change it.
std::string Cause(const std::string& what, const std::string& path) {
    return "cannot " + what + " " + path + ": " + std::strerror(errno);
}

// A descriptor of the folder at path, which must be a folder of the effective
// user and no link; -1 with why not otherwise.
int OpenOwnFolder(int parent, const std::string& name, const std::string& path, std::string& whyNot) {
    const int fd = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Taken before fstatat overwrites errno; used when the entry turns out to be neither a
        // link nor something other than a folder.
        const std::string cause = Cause("open", path);
        struct stat entry{};
        const bool known = fstatat(parent, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
        if (known && S_ISLNK(entry.st_mode))
            whyNot = path + " is a symbolic link";
        else if (known && !S_ISDIR(entry.st_mode))
            whyNot = path + " is not a folder";
        else
            whyNot = cause;
        return -1;
    }
    struct stat status{};
    // Asked of the open descriptor, not of the path, so that the folder checked is the folder
    // used.
    if (fstat(fd, &status) != 0) {
        whyNot = Cause("open", path);
    } else if (status.st_uid != geteuid()) {
        whyNot = path + " belongs to user " + UserName(status.st_uid) + ", not to user " + UserName(geteuid());
    } else {
        return fd;
    }
    close(fd);
    return -1;
}

// Makes the folders of missing inside the folder of fd, one in the next, and
// gives a descriptor of the last; -1 with why not otherwise. fd is closed.
int MakeFolders(int fd, fs::path done, const std::vector<std::string>& missing, std::string& whyNot) {
    for (std::size_t i = 0; i < missing.size() && fd >= 0; ++i) {
        done /= missing[i];
        const bool last = i + 1 == missing.size();
        // A folder that exists by now (EEXIST) is accepted here, but must pass the checks of
        // OpenOwnFolder like a new one. Only the last folder gets the private mode.
        if (mkdirat(fd, missing[i].c_str(), last ? kFolderMode : kParentMode) != 0 && errno != EEXIST) {
            whyNot = Cause("make", done.string());
            close(fd);
            return -1;
        }
        const int next = OpenOwnFolder(fd, missing[i], done.string(), whyNot);
        close(fd);
        fd = next;
    }
    return fd;
}

// The descriptor of the folder at path, made when missing (when make is
// true) inside the nearest folder above it that exists, which must belong to
// the effective user or to root.
int OpenFolder(const fs::path& path, bool make, std::string& whyNot) {
    std::vector<std::string> missing;
    fs::path existing = path;
    struct stat status{};
    // Climbs until something exists and collects the missing names from the top down: with only
    // /home/a there, /home/a/.local/state/vexo gives .local, state, vexo. An error other than
    // ENOENT ends the climb. lstat sees a dangling link as an entry, so it is not taken for a
    // missing folder.
    while (lstat(existing.c_str(), &status) != 0) {
        if (errno != ENOENT || !existing.has_relative_path()) {
            whyNot = Cause("look at", existing.string());
            return -1;
        }
        if (!make) {
            whyNot = path.string() + " does not exist";
            return -1;
        }
        missing.insert(missing.begin(), existing.filename().string());
        existing = existing.parent_path();
    }
    if (missing.empty()) return OpenOwnFolder(AT_FDCWD, path.string(), path.string(), whyNot);
    // The folders above may be links (/home to another disk): followed.
    const int fd = open(existing.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || fstat(fd, &status) != 0) {
        whyNot = Cause("open", existing.string());
        if (fd >= 0) close(fd);
        return -1;
    }
    if (status.st_uid != geteuid() && status.st_uid != 0) {
        whyNot = path.string() + " would be made inside " + existing.string() + ", which belongs to user " +
                 UserName(status.st_uid);
        close(fd);
        return -1;
    }
    return MakeFolders(fd, existing, missing, whyNot);
}

bool WriteAll(int fd, const std::string& content) {
    std::size_t done = 0;
    while (done < content.size()) {
        // write may take fewer bytes than asked, so the loop goes on from done; an interruption by
        // a signal (EINTR) is no failure.
        const ssize_t put = write(fd, content.data() + done, content.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace

// Owns the descriptor; a copy would close it twice.
struct BackupFolder::Place {
    explicit Place(int fd) : descriptor(fd) {}
    ~Place() { close(descriptor); }
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    const int descriptor;
};

BackupFolder::BackupFolder(std::string path, std::unique_ptr<Place> handle)
    : folderPath(std::move(path)), place(std::move(handle)) {}

BackupFolder::~BackupFolder() = default;

std::unique_ptr<BackupFolder> BackupFolder::Open(const std::string& path, bool make, std::string& whyNot) {
    // Normalised first, as OpenFolder climbs name by name and must not take "." or ".." for a
    // folder to make.
    const int fd = OpenFolder(fs::path(path).lexically_normal(), make, whyNot);
    if (fd < 0) return nullptr;
    return std::unique_ptr<BackupFolder>(new BackupFolder(path, std::make_unique<Place>(fd)));
}

std::vector<std::string> BackupFolder::Names() const {
    std::vector<std::string> names;
    // Opened anew for each call: closedir closes the descriptor given to fdopendir, and a fresh
    // one lists from the start.
    const int fd = openat(place->descriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* folder = fd < 0 ? nullptr : fdopendir(fd);
    if (folder == nullptr) {
        if (fd >= 0) close(fd);
        return names;
    }
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(folder);
    return names;
}

bool BackupFolder::WriteNew(const std::string& name, const std::string& content, std::string& error) {
    const int folder = place->descriptor;
    // The leading dot keeps a leftover from passing for a backup or a mark, and the process id
    // keeps two runs apart.
    const std::string temporary = "." + name + ".tmp." + std::to_string(getpid());
    const std::string file = (fs::path(folderPath) / name).string();
    const int fd = openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = Cause("create a file in", folderPath);
        return false;
    }
    // The bytes must be on the disk before the name appears, or a crash could leave the name on an
    // incomplete file.
    bool ok = WriteAll(fd, content) && fsync(fd) == 0;
    if (!ok) error = Cause("write", file);
    if (close(fd) != 0 && ok) {
        ok = false;
        error = Cause("write", file);
    }
    // Placed under its name only if nothing has that name yet.
    if (ok && linkat(folder, temporary.c_str(), folder, name.c_str(), 0) != 0) {
        ok = false;
        error = Cause("create", file);
    }
    // Runs after a success too: the file then lives on under its final name, the second link to
    // it.
    unlinkat(folder, temporary.c_str(), 0);
    // Lets the new name itself survive a crash; a failure here does not change the answer.
    if (ok) fsync(folder);
    return ok;
}

bool BackupFolder::Read(const std::string& name, std::size_t maxBytes, std::string& content) const {
    // O_NONBLOCK keeps the open from waiting when the name is a FIFO; the check below then turns
    // away whatever is not a regular file.
    const int fd = openat(place->descriptor, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat status{};
    // A file larger than maxBytes is refused, not cut.
    bool ok =
        fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && static_cast<std::size_t>(status.st_size) <= maxBytes;
    content.assign(ok ? static_cast<std::size_t>(status.st_size) : 0, '\0');
    std::size_t got = 0;
    while (ok && got < content.size()) {
        const ssize_t n = read(fd, content.data() + got, content.size() - got);
        // The end of the file before the size that fstat gave (n = 0) is a failure too: the file
        // has shrunk meanwhile.
        ok = n > 0;
        if (ok) got += static_cast<std::size_t>(n);
    }
    close(fd);
    return ok;
}

void BackupFolder::Remove(const std::string& name) { unlinkat(place->descriptor, name.c_str(), 0); }

// Closing the descriptor lets the lock go; the file itself stays for the next holder.
FileHold::~FileHold() { close(static_cast<int>(handle)); }

std::unique_ptr<FileHold> BackupFolder::Hold(const std::string& name, long& holder) {
    holder = 0;
    const int fd = openat(place->descriptor, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    struct stat status{};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return nullptr;
    }
    // Tried once, without waiting. The id is written only after the lock is won, so a process that
    // loses leaves the holder's id alone.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        char text[32] = {};
        // The last byte of text stays zero, so strtol finds an end. When the holder has not
        // written its id yet, holder stays 0.
        if (errno == EWOULDBLOCK && pread(fd, text, sizeof text - 1, 0) > 0) holder = std::strtol(text, nullptr, 10);
        close(fd);
        return nullptr;
    }
    const std::string id = std::to_string(getpid()) + "\n";
    // Emptied first: "98\n" written over "12345\n" would leave "45\n" behind it.
    if (ftruncate(fd, 0) != 0 || pwrite(fd, id.data(), id.size(), 0) != static_cast<ssize_t>(id.size())) {
        close(fd);
        return nullptr;
    }
    return std::make_unique<FileHold>(fd);
}

}  // namespace vexo
