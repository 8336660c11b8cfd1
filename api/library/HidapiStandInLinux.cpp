#include <cstdio>
#include <cstdlib>

#include "HidapiStandIn.h"

// Weak: null unless an object loaded with the library defines it.
extern "C" void* vexo_hidapi_stand_in(const char* name) __attribute__((weak));

namespace vexo {

namespace {

template <class Function>
Function* StandInFunction(const char* name) {
    void* function = vexo_hidapi_stand_in(name);
    if (function == nullptr) {
        std::fprintf(stderr, "libVexoApi: the hidapi stand-in lacks %s\n", name);
        std::abort();
    }
    return reinterpret_cast<Function*>(function);
}

HidapiFunctions StandInFunctions() {
    return {
#define VEXO_HIDAPI_STAND_IN_ENTRY(name) StandInFunction<decltype(::name)>(#name),
        VEXO_HIDAPI_FUNCTIONS(VEXO_HIDAPI_STAND_IN_ENTRY)
#undef VEXO_HIDAPI_STAND_IN_ENTRY
    };
}

}  // namespace

const HidapiFunctions* HidapiStandIn() {
    if (vexo_hidapi_stand_in == nullptr) return nullptr;
    static const HidapiFunctions functions = StandInFunctions();
    return &functions;
}

}  // namespace vexo
