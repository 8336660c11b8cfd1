/*
 * Points descriptor 1 at a temporary file and keeps a duplicate of the old one, which Finish puts
 * back once; the destructor calls Finish too.
 */
#include "StdoutCapture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "TestFiles.h"

namespace vexotest {

StdoutCapture::StdoutCapture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vexo-stdout-XXXXXX").string();
    const int file = mkstemp(pattern.data());
    if (file < 0) throw std::runtime_error("cannot create a capture file");
    capturePath = pattern;
    // Text still buffered belongs to the old output and would otherwise end up in the capture.
    std::fflush(stdout);
    savedStdout = dup(STDOUT_FILENO);
    dup2(file, STDOUT_FILENO);
    close(file);
}

StdoutCapture::~StdoutCapture() {
    Finish();
    std::filesystem::remove(capturePath);
}

std::string StdoutCapture::Finish() {
    if (savedStdout >= 0) {
        std::fflush(stdout);
        dup2(savedStdout, STDOUT_FILENO);
        close(savedStdout);
        savedStdout = -1;
    }
    return ReadWholeFile(capturePath);
}

}  // namespace vexotest
