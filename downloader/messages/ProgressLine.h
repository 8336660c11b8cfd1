// One line that rewrites itself with the progress of a long step (bytes
// done and total, percent, rate), for a person watching a terminal. It
// appears only when standard output is a terminal and is cleared before the
// next message, so that what stays on screen, and all that goes into a pipe
// or a file, are the program's messages alone.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace vexo::downloader {

class ProgressLine {
public:
    explicit ProgressLine(const char* what);
    // Clears the line.
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void Show(std::size_t done, std::size_t total);

    // For the loader layer's write progress.
    static void ShowWrite(std::size_t done, std::size_t total, void* line);

private:
    void Draw(const std::string& text);

    const char* const what;
    const bool shown;
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point lastDrawn{};
    std::size_t drawnLength = 0;
};

}  // namespace vexo::downloader
