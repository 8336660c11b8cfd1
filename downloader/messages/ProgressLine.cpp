#include "ProgressLine.h"

#include <algorithm>
#include <cstdio>

#include "console/Console.h"
#include "common/StandardOutput.h"

namespace vexo::downloader {

namespace {

// Redrawn at most this often; the last state is always drawn.
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

std::string Describe(const char* what, std::size_t done, std::size_t total, double seconds) {
    const unsigned percent = total == 0 ? 100u : static_cast<unsigned>(done * 100 / total);
    const double kilobytesPerSecond = seconds > 0 ? static_cast<double>(done) / 1024.0 / seconds : 0.0;
    char text[128];
    std::snprintf(text, sizeof text, "%s %zu / %zu bytes  %3u%%  %.1f KB/s", what, done, total, percent,
                  kilobytesPerSecond);
    return text;
}

}  // namespace

ProgressLine::ProgressLine(const char* what_) : what(what_), shown(StandardOutputIsTerminal()) {}

ProgressLine::~ProgressLine() {
    if (drawnLength == 0) return;
    // Blanks over the line, then back to its start for the next message.
    Print("\r%*s\r", static_cast<int>(drawnLength), "");
}

void ProgressLine::Show(std::size_t done, std::size_t total) {
    if (!shown) return;
    const auto now = std::chrono::steady_clock::now();
    if (done < total && now - lastDrawn < kRedrawEvery) return;
    lastDrawn = now;
    Draw(Describe(what, done, total, std::chrono::duration<double>(now - start).count()));
}

void ProgressLine::ShowWrite(std::size_t done, std::size_t total, void* line) {
    static_cast<ProgressLine*>(line)->Show(done, total);
}

void ProgressLine::Draw(const std::string& text) {
    // Blanks pad a shorter text over what the longer one left.
    const int pad = drawnLength > text.size() ? static_cast<int>(drawnLength - text.size()) : 0;
    Print("\r%s%*s", text.c_str(), pad, "");
    drawnLength = std::max(drawnLength, text.size());
}

}  // namespace vexo::downloader
