/*
 * Sets the variable through setenv, replacing an existing value, and throws on failure.
 */
#include <cstdlib>
#include <stdexcept>

#include "Environment.h"

namespace vexotest {

void SetEnvironment(const std::string& name, const std::string& value) {
    if (setenv(name.c_str(), value.c_str(), 1) != 0) throw std::runtime_error("cannot set " + name);
}

}  // namespace vexotest
