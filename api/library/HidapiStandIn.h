// The one way a test puts its own hidapi in the place of the library's:
// the library's hid_* are then that hidapi's, for the library's own calls
// and for its callers. One implementation per platform:
//   Linux (HidapiStandInLinux.cpp): a loaded object (the virtual keypad's
//     libvexosim.so, linked in or preloaded) defines
//       extern "C" void* vexo_hidapi_stand_in(const char* name);
//     which gives its function for each of hidapi's names. No system or
//     language binding's hidapi defines that name, so nothing takes this
//     route by accident; without it the library's calls stay with the
//     hidapi it embeds (it is linked with -Bsymbolic-functions).
//   Windows (HidapiStandInWindows.cpp): none here; the tests'
//     vexo-hidapi.dll takes the place of the one VexoApi.dll imports, a
//     name no other hidapi has (api/PlatformWindows.cmake).
#pragma once

#include <hidapi.h>

#include "HidapiFunctions.h"  // VEXO_HIDAPI_FUNCTIONS, from api/CMakeLists.txt

namespace vexo {

struct HidapiFunctions {
#define VEXO_HIDAPI_FUNCTION_POINTER(name) decltype(::name)* name;
    VEXO_HIDAPI_FUNCTIONS(VEXO_HIDAPI_FUNCTION_POINTER)
#undef VEXO_HIDAPI_FUNCTION_POINTER
};

// The stand-in's functions, or nullptr when none was put in; the same for
// the whole life of the process. A stand-in that lacks one of hidapi's
// functions ends the process with a message on standard error.
const HidapiFunctions* HidapiStandIn();

}  // namespace vexo
