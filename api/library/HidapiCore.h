// hidapi's own functions inside the library. The build renames the archive's
// hid_* to vexo_hidapi_core_hid_* and keeps them local, so that the hid_*
// names the library exports are those of HidApiExports.cpp.
#pragma once

#include <hidapi.h>

#include "HidapiFunctions.h"  // VEXO_HIDAPI_FUNCTIONS, from api/CMakeLists.txt

// Each with the type hidapi.h gives the function it stands for.
#define VEXO_HIDAPI_CORE_DECLARATION(name) decltype(::name) vexo_hidapi_core_##name;
extern "C" {
VEXO_HIDAPI_FUNCTIONS(VEXO_HIDAPI_CORE_DECLARATION)
}
#undef VEXO_HIDAPI_CORE_DECLARATION
