#pragma once

namespace vexo {

// Writes one printf-style message to standard output and flushes it, so the
// library's lines and the caller's keep their order on a pipe or in a file.
void Print(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));

}  // namespace vexo
