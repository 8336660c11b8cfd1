// Standard output and standard error of vexo-settings.
//
// The VexoApi library prints its progress lines ("called constructer",
// "vid ... pid ...", "Dispose ...") to standard output, also from its worker
// thread and for as long as a worker runs. So that standard output carries
// only the program's own text (a JSON document for scripts, with show --json),
// the program points descriptor 1 at /dev/null before it creates any VexoApi
// object and writes its own output to a copy of the original descriptor.
#pragma once

// Call first: from then on the library's lines go to /dev/null. False, with
// the cause on standard error, when that cannot be done.
bool KeepLibraryLinesOffStandardOutput();

// The program's own output, to the original standard output; a printf-style
// format that carries its own line ends. Flushed at once.
void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Whether everything said so far reached standard output.
bool ProgramOutputWritten();

// One error line on standard error: "vexo-settings: " and the message.
void Complain(const char* format, ...) __attribute__((format(printf, 1, 2)));
