#include "Link.h"

std::int32_t VexoApi::GetErrorCode() { return link->lastError.load(std::memory_order_relaxed); }

const char* VexoApi::GetErrorText(std::int32_t code) {
    switch (code) {
    case SUCCESS:
        return "Success";
    case UNKNOWN_ERROR:
        return "Unknown Error";
    default:
        return "No descriptive text avalable";
    }
}
