#pragma once

#include <string>

namespace vexotest {

// Sets (or replaces) a variable of this process's environment. One
// implementation per platform.
void SetEnvironment(const std::string& name, const std::string& value);

}  // namespace vexotest
