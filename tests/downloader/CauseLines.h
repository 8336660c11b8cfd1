// The downloader's cause lines (why a step failed) on its standard error.
#pragma once

#include <algorithm>
#include <string>

// Takes the cause lines out of err and returns them; the rest of err stays,
// so that nothing else on standard error goes unnoticed.
inline std::string TakeCauseLines(std::string& err) {
    static const std::string kMark = "ZintalDownloaderUtility: ";
    std::string causes;
    std::string rest;
    for (std::size_t at = 0; at < err.size();) {
        const std::size_t end = std::min(err.find('\n', at), err.size() - 1) + 1;
        (err.compare(at, kMark.size(), kMark) == 0 ? causes : rest) += err.substr(at, end - at);
        at = end;
    }
    err = rest;
    return causes;
}
