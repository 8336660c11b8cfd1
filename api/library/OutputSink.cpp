// The library's one output sink, for a program that wants its lines
// elsewhere than on standard output.
#include "console/Console.h"
#include "VexoApi.h"

extern "C" void vexo_set_output_sink(vexo_output_sink sink, void* context) { vexo::SetOutputSink(sink, context); }
