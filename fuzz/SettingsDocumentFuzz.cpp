// The settings document's reader: arbitrary text. A document it takes comes
// out of the writer and back in unchanged; one it refuses names a line of
// the text and a cause.
// Input: the text.
#include <algorithm>
#include <cstring>
#include <string>

#include "FuzzInput.h"
#include "document/SettingsDocument.h"

namespace {

bool SameSettings(const DEVICE_INFO& a, const DEVICE_INFO& b) {
    return a.led_level == b.led_level && a.jack_status == b.jack_status && a.keypad_table == b.keypad_table &&
           a.led_state_jack_in == b.led_state_jack_in && a.led_state_jack_out == b.led_state_jack_out &&
           a.dim_state_jack_in == b.dim_state_jack_in && a.dim_state_jack_out == b.dim_state_jack_out &&
           std::memcmp(a.code_table, b.code_table, sizeof a.code_table) == 0 && a.version == b.version &&
           a.serial_number == b.serial_number;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    DEVICE_INFO settings;
    vexo::DocumentError error;
    if (!vexo::ParseSettingsDocument(text, settings, error)) {
        const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
        FUZZ_CHECK(error.line >= 1 && error.line <= lines);
        FUZZ_CHECK(!error.message.empty());
        // A message quotes only a short excerpt of what it finds wrong.
        FUZZ_CHECK(error.message.size() < 400);
        return 0;
    }
    DEVICE_INFO again;
    FUZZ_CHECK(vexo::ParseSettingsDocument(vexo::FormatSettingsDocument(settings), again, error));
    FUZZ_CHECK(SameSettings(settings, again));
    return 0;
}
