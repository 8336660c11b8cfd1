#include "HidapiStandIn.h"

namespace vexo {

const HidapiFunctions* HidapiStandIn() { return nullptr; }

}  // namespace vexo
