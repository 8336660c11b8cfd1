// The VexoApi library's return codes in words, for the programs' messages
// on standard error.
#pragma once

#include <cstdint>
#include <string>

namespace vexo {

// "no answer within the time-out" and so on.
const char* LibraryResultText(std::int32_t code);

// "-3 (no answer within the time-out)".
std::string DescribeLibraryFailure(std::int32_t code);

}  // namespace vexo
