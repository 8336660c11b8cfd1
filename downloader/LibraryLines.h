// The library prints its lines to standard output; what prints a list of its
// own (--list, the choice by serial number) sets them aside meanwhile.
#pragma once

#include <functional>

// Runs body with standard output sent nowhere, then gives it back as it was.
// When it cannot be set aside, body runs with it as it is.
void WithLibraryLinesAside(const std::function<void()>& body);
