#pragma once

#include <string>

namespace vexotest {

// Sends standard output (the file descriptor, so every writer in the process
// is caught) to a file until Finish, which restores it and returns the text.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    std::string Finish();

private:
    int savedStdout = -1;
    std::string capturePath;
};

}  // namespace vexotest
