/*
 * Reads a settings document from a file and writes one back without ever leaving a half-written
 * file under the target name. Reading collects the text up to a size limit and only then parses
 * it. Writing goes to a temporary file in the same folder, which is flushed, closed and then put
 * in the target's place.
 */
#include "SettingsFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "FileAccess.h"
#include "SettingsDocument.h"

namespace vexosettings {

namespace {

// Uses errno, so call it straight after the failure, before a close or another call can change it.
std::string Cause(const std::string& path, const char* what) {
    return path + ": " + what + ": " + std::strerror(errno);
}

bool ReadText(const std::string& path, std::string& text, std::string& error) {
    const int fd = files::OpenToRead(path);
    if (fd < 0) {
        error = Cause(path, "cannot open");
        return false;
    }
    text.clear();
    char buffer[4096];
    long got = 0;
    // Stops one read after the limit is passed, so a huge file is never loaded whole. A file of
    // exactly 65536 bytes is accepted, one of 65537 is refused below.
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
        // A write may take only part: if 200 of 300 bytes went out, the next round sends the last
        // 100.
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
        // Only a name already in use leads to the next number. After 100 such names errno is still
        // EEXIST, which the caller puts in its message.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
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

bool WriteSettingsFile(const std::string& path, const DEVICE_INFO& settings, std::string& error) {
    std::string temporary;
    const int fd = CreateBeside(path, temporary);
    if (fd < 0) {
        error = Cause(path, "cannot create a file beside it");
        return false;
    }
    // Flushed before the replacement, so that a crash cannot leave path naming content that never
    // reached the disk.
    bool ok = WriteAll(fd, FormatSettingsDocument(settings)) && files::FlushToDisk(fd);
    if (!ok) error = Cause(path, "cannot write");
    // Closing can report a late write error. The test of ok keeps an earlier error message from
    // being overwritten.
    if (close(fd) != 0 && ok) {
        ok = false;
        error = Cause(path, "cannot write");
    }
    if (ok && !files::Replace(temporary, path)) {
        ok = false;
        error = Cause(path, "cannot replace");
    }
    if (!ok) unlink(temporary.c_str());
    return ok;
}

}  // namespace vexosettings
