/*
 * Turns a finished run into one line of JSON for the report. The OrNull overloads map a missing
 * value to JSON null, so every member is present in each record whatever the run reached. The file
 * digest is a separate step that hands its optional result to the record's firmwareSha256.
 */
#include "RunRecord.h"

#include <nlohmann/json.hpp>

#include "bsl/FirmwareFile.h"
#include "common/UtcTime.h"
#include "Sha256.h"

namespace vexo::downloader {

namespace {

// Only a missing text becomes null here; one that is present but empty stays "", unlike in the
// std::string overload below.
nlohmann::json OrNull(const std::optional<std::string>& text) {
    return text ? nlohmann::json(*text) : nlohmann::json();
}

nlohmann::json OrNull(const std::optional<KeypadReading>& reading) {
    if (!reading) return nlohmann::json();
    return {{"serial_number", reading->serialNumber}, {"firmware_version", reading->firmwareVersion}};
}

nlohmann::json OrNull(const std::string& text) { return text.empty() ? nlohmann::json() : nlohmann::json(text); }

}  // namespace

std::string RecordTime(std::chrono::system_clock::time_point time) {
    return vexo::UtcTimeText(time, "%Y-%m-%dT%H:%M:%S");
}

std::optional<std::string> FirmwareFileSha256(const char* path) {
    // An empty path, as with -v, gives no digest and is not tried as a file.
    if (path[0] == '\0') return std::nullopt;
    const std::optional<std::string> bytes = vexo::titxt::ReadFirmwareText(path);
    if (!bytes) return std::nullopt;
    return Sha256Hex(*bytes);
}

std::string FormatRunRecord(const RunRecord& record) {
    // nlohmann::json sorts its keys, so the line starts with "after", not in the order written
    // here. An exit code of 0 is written as 0; only an absent one becomes null.
    const nlohmann::json line = {
        {"format", kRecordFormat},
        {"program", "ZintalDownloaderUtility"},
        {"program_version", VEXO_PROGRAM_VERSION},
        {"mode", record.versionOnly ? "version" : "update"},
        {"began", RecordTime(record.began)},
        {"ended", RecordTime(record.ended)},
        {"port", OrNull(record.keypad.port)},
        {"before", OrNull(record.keypad.before)},
        {"after", OrNull(record.keypad.after)},
        {"firmware_file", OrNull(record.firmwareFile)},
        {"firmware_sha256", OrNull(record.firmwareSha256)},
        {"result", record.succeeded ? "succeeded" : "failed"},
        {"exit_code", record.exitCode ? nlohmann::json(*record.exitCode) : nlohmann::json()},
        {"causes", record.causes},
        {"log", OrNull(record.logFile)},
    };
    // Texts from the keypad that are not UTF-8 stay readable, never throw.
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace vexo::downloader
