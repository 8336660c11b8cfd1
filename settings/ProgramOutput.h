// Standard output and standard error of vexo-settings.
//
// The VexoApi library prints its progress lines ("called constructer",
// "vid ... pid ...", "Dispose ...") to standard output, also from its worker
// thread and for as long as a worker runs. So that standard output carries
// only the program's own text (a JSON document for scripts, with show --json),
// the program gives the library an output sink of its own that drops them.
#pragma once

#include "console/Console.h"

// Call first, before any VexoApi object exists: from then on the library's
// lines are dropped, and standard output carries the program's bytes as they
// stand.
void KeepLibraryLinesOffStandardOutput();

// The program's own output, to standard output; a printf-style format that
// carries its own line ends. Flushed at once.
void Say(const char* format, ...) __attribute__((format(VEXO_PRINTF_FAMILY, 1, 2)));

// Whether everything said so far reached standard output.
bool ProgramOutputWritten();

// One error line on standard error: "vexo-settings: " and the message.
void Complain(const char* format, ...) __attribute__((format(VEXO_PRINTF_FAMILY, 1, 2)));
