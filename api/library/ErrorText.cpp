#include "Connection.h"

std::int32_t VexoApi::GetErrorCode() { return connection->lastError.load(std::memory_order_relaxed); }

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
