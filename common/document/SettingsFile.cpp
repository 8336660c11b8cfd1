#include "SettingsFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "FileAccess.h"
#include "SettingsDocument.h"

namespace vexo {

namespace {

std::string Cause(const std::string& path, const char* what) {
    return path + ": " + what + ": " + std::strerror(errno);
}

bool ReadText(const std::string& path, std::string& text, std::string& error) {
    const int fd = files::OpenToRead(path);
    if (fd < 0) {
        error = Cause(path, "cannot open");
        return false;
    }
    if (!files::IsRegularFile(fd)) {
        error = path + ": is no regular file: settings are read from files only";
        close(fd);
        return false;
    }
    text.clear();
    char buffer[4096];
    long got = 0;
    while (text.size() <= kMaxDocumentBytes && (got = files::ReadSome(fd, buffer, sizeof buffer)) != 0) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = Cause(path, "cannot read");
            close(fd);
            return false;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    if (text.size() > kMaxDocumentBytes) {
        error =
            path + ": larger than " + std::to_string(kMaxDocumentBytes / 1024) + " KiB: this is no settings document";
        return false;
    }
    return true;
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const long put = files::WriteSome(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

// A new file beside path, created with the usual permissions (0666 less the
// umask); -1 when none can be made.
int CreateBeside(const std::string& path, std::string& temporary) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        temporary = path + ".tmp." + std::to_string(getpid()) + "." + std::to_string(attempt);
        const int fd = files::CreateNew(temporary);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// The document into a new file beside the target, which then takes the
// target's place (and its owner and permissions, when there is one).
bool ReplaceWhole(const std::string& path, const files::Target& target, const std::string& text, std::string& error) {
    const bool existing = target.kind == files::TargetKind::REGULAR;
    if (existing && !files::MayWrite(target.path)) {
        error = Cause(path, "cannot write");
        return false;
    }
    std::string temporary;
    const int fd = CreateBeside(target.path, temporary);
    if (fd < 0) {
        error = Cause(path, "cannot create a file beside it");
        return false;
    }
    bool ok = !existing || files::TakeOwnerAndMode(fd, target.path);
    if (!ok) error = Cause(path, "cannot keep its owner and permissions");
    if (ok && !(WriteAll(fd, text) && files::FlushToDisk(fd))) {
        ok = false;
        error = Cause(path, "cannot write");
    }
    if (close(fd) != 0 && ok) {
        ok = false;
        error = Cause(path, "cannot write");
    }
    if (ok && !files::Replace(temporary, target.path)) {
        ok = false;
        error = Cause(path, "cannot replace");
    }
    if (!ok) unlink(temporary.c_str());
    return ok;
}

// The document written into a device or FIFO, as it is.
bool WriteInto(const std::string& path, const std::string& text, bool& toStandardOutput, std::string& error) {
    const int fd = files::OpenStream(path);
    if (fd < 0) {
        error = Cause(path, "cannot open");
        return false;
    }
    toStandardOutput = files::IsStandardOutput(fd);
    bool ok = WriteAll(fd, text);
    if (!ok) error = Cause(path, "cannot write");
    if (close(fd) != 0 && ok) {
        ok = false;
        error = Cause(path, "cannot write");
    }
    return ok;
}

}  // namespace

bool ReadSettingsFile(const std::string& path, DEVICE_INFO& settings, std::string& error) {
    std::string text;
    if (!ReadText(path, text, error)) return false;
    DocumentError documentError;
    if (!ParseSettingsDocument(text, settings, documentError)) {
        error = path + ":" + std::to_string(documentError.line) + ": " + documentError.message;
        return false;
    }
    return true;
}

bool WriteSettingsFile(const std::string& path, const DEVICE_INFO& settings, bool& toStandardOutput,
                       std::string& error) {
    toStandardOutput = false;
    files::Target target;
    if (!files::FindTarget(path, target)) {
        error = Cause(path, "cannot look at it");
        return false;
    }
    const std::string text = FormatSettingsDocument(settings);
    switch (target.kind) {
    case files::TargetKind::MISSING:
    case files::TargetKind::REGULAR:
        return ReplaceWhole(path, target, text, error);
    case files::TargetKind::STREAM:
        return WriteInto(path, text, toStandardOutput, error);
    case files::TargetKind::FOLDER:
        error = path + ": is a folder; name a file to write the settings to";
        return false;
    case files::TargetKind::OTHER:
        break;
    }
    error = path + ": is neither a regular file nor a character device or FIFO; it is left as it is";
    return false;
}

}  // namespace vexo
