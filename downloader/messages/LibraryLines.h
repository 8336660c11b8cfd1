// The library prints its lines to standard output; what prints a list of its
// own (--list, the choice by serial number) sets them aside meanwhile.
#pragma once

#include <functional>

namespace vexo::downloader {

// Runs body with the library's lines dropped (through its output sink), then
// sends them to standard output again. The program's own lines are not
// touched.
void WithLibraryLinesAside(const std::function<void()>& body);

}  // namespace vexo::downloader
