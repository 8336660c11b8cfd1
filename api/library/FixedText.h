// Texts into the fixed-size fields of the C interface's records.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

namespace vexo {

// Copies text into field, cut to fit and always terminated.
template <std::size_t N>
void CopyText(char (&field)[N], const std::string& text) {
    const std::size_t length = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

}  // namespace vexo
