// The program's two log instances. They are built before main and destroyed
// after it; neither touches the file system, and no step writes to them.
#include "LumoLog.h"

namespace LumoTools {

FileLog programLog("");
FileLog errorLog("");

}  // namespace LumoTools
