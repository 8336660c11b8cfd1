// SHA-256 (FIPS 180-4) of a firmware file's bytes, for the run's record.
#pragma once

#include <string>
#include <string_view>

namespace vexo::downloader {

// The digest of bytes as 64 lower-case hex digits.
std::string Sha256Hex(std::string_view bytes);

}  // namespace vexo::downloader
