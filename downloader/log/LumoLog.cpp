#include "LumoLog.h"

#include <ctime>
#include <fstream>

#include "common/Utf8Path.h"

namespace LumoTools {

// std::tm counts years from 1900 and months from 0, so tm_year 124 and tm_mon 0 give 2024/1.
std::string FormatTimeStamp(const std::tm& local) {
    return "AT:" + std::to_string(local.tm_hour) + ":" + std::to_string(local.tm_min) + ":" +
           std::to_string(local.tm_sec) + "," + std::to_string(local.tm_year + 1900) + "/" +
           std::to_string(local.tm_mon + 1) + "/" + std::to_string(local.tm_mday) + "-------->";
}

GeneralLogControl::~GeneralLogControl() = default;

void GeneralLogControl::Disable() { enabled = false; }

void GeneralLogControl::Enable() { enabled = true; }

bool GeneralLogControl::IsEnabled(std::int32_t) const { return enabled; }

FileLogImpl::FileLogImpl(const std::string& fileName) : log_file_name(fileName.empty() ? "log.txt" : fileName) {}

FileLogImpl::~FileLogImpl() = default;

void FileLogImpl::AddTimeStamp(std::string& message) const {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (now == static_cast<std::time_t>(-1) || localtime_r(&now, &local) == nullptr) {
        return;
    }
    message = FormatTimeStamp(local) + message;
}

bool FileLogImpl::Write(const std::string& message) {
    std::ofstream file(Utf8Path(log_file_name), std::ios::binary | std::ios::app);
    file.write(message.data(), static_cast<std::streamsize>(message.size()));
    return true;
}

void FileLogImpl::Clear() { std::ofstream file(Utf8Path(log_file_name), std::ios::binary | std::ios::trunc); }

}  // namespace LumoTools
