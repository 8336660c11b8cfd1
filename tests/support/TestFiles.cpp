/*
 * Gives tests a randomly named folder under the system's temporary directory, and reads files back
 * whole, byte for byte.
 */
#include "TestFiles.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace vexotest {

TempFolder::TempFolder() {
    // A name that no other folder has: create_directory refuses one that exists.
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto candidate = std::filesystem::temp_directory_path() / ("vexo-test-" + std::to_string(random()));
        if (std::filesystem::create_directory(candidate)) {
            folder = candidate.string();
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempFolder::~TempFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// A file that cannot be opened yields an empty string, not an exception.
std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace vexotest
