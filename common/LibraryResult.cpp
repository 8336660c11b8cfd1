/*
 * Turns a return code into the programs' wording by looking it up with WordsOfResult.
 */
#include "LibraryResult.h"

#include "results/ResultWords.h"

namespace vexo {

const char* LibraryResultText(std::int32_t code) { return WordsOfResult(code).forPrograms; }

std::string DescribeLibraryFailure(std::int32_t code) {
    return std::to_string(code) + " (" + LibraryResultText(code) + ")";
}

}  // namespace vexo
