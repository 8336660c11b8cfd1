// The library prints its lines to standard output; what prints a list of its
// own (--list, the choice by serial number) sets them aside meanwhile.
#pragma once

#include <functional>
#include <vector>

#include "device/KeypadList.h"

namespace vexo::downloader {

// Runs body with the library's lines dropped (through its output sink), then
// sends them to standard output again. The program's own lines are not
// touched.
void WithLibraryLinesAside(const std::function<void()>& body);

// Reads each keypad's serial number and firmware version with the library's
// lines set aside, the keypads at the same time.
void ReadIdentitiesQuietly(std::vector<vexo::Keypad>& keypads);

}  // namespace vexo::downloader
