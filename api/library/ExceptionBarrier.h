#pragma once

#include <atomic>
#include <cstdint>

#include "VexoApi.h"

namespace vexo {

// The library's exception barrier, around each public method's body and the
// worker's: a thrown RETURN_CODES value, or UNKNOWN_ERROR for anything else,
// is stored in lastError. GuardCode returns that code, GuardBool returns
// false; a body that completes returns its own result.
template <class Body>
std::int32_t GuardCode(std::atomic<std::int32_t>& lastError, Body&& body) noexcept {
    try {
        return body();
    } catch (VexoApi::RETURN_CODES code) {
        lastError.store(code, std::memory_order_relaxed);
        return code;
    } catch (...) {
        lastError.store(VexoApi::UNKNOWN_ERROR, std::memory_order_relaxed);
        return VexoApi::UNKNOWN_ERROR;
    }
}

template <class Body>
bool GuardBool(std::atomic<std::int32_t>& lastError, Body&& body) noexcept {
    bool result = false;
    const std::int32_t code = GuardCode(lastError, [&] {
        result = body();
        return std::int32_t{0};
    });
    return code == 0 && result;
}

}  // namespace vexo
