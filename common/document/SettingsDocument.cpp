#include "SettingsDocument.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>

#include "device/KeypadTexts.h"
#include "SettingLimits.h"

namespace vexo {

namespace {

using json = nlohmann::json;

const std::array<const char*, 10> kMembers = {"format",     "format_version", "firmware_version", "serial_number",
                                              "led_level",  "jack_in",        "jack_out",         "keypad_table",
                                              "code_table", "jack_status"};
const std::array<const char*, 2> kJackMembers = {"led", "dim"};
// The document, and in it the jacks' objects and the code table's list.
constexpr std::size_t kDocumentDepth = 2;
// The most of an offending value that a message quotes.
constexpr std::size_t kExcerptLength = 40;

// A value as a message quotes it: its JSON text in ASCII, cut short.
std::string Excerpt(const json& value) {
    const std::string text = value.dump(-1, ' ', true);
    return text.size() <= kExcerptLength ? text : text.substr(0, kExcerptLength) + "...";
}

// The bytes of a text (valid UTF-8, as the parser gives it); false when it
// holds a character outside U+0001 to U+00FF.
bool TextAsBytes(const std::string& text, std::string& bytes) {
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead == 0) return false;
        if (lead < 0x80) {
            bytes += text[i];
        } else if ((lead == 0xC2 || lead == 0xC3) && i + 1 < text.size()) {
            bytes += static_cast<char>(((lead & 0x1F) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F));
        } else {
            return false;
        }
    }
    return true;
}

// A failed check: the error is filled and checking stops.
struct Invalid {};

// The checks of one parsed document, each naming the line of what it finds
// wrong.
class DocumentCheck {
public:
    DocumentCheck(const json& parsed, const DocumentLines& lineTable) : document(parsed), lines(lineTable) {}

    void Whole(DEVICE_INFO& settings) {
        if (!document.is_object()) Fail("", "the document is not a JSON object");
        Format();
        OnlyKnown(document, "", kMembers.begin(), kMembers.end());
        settings.serial_number = Serial();
        settings.led_level = Byte(document, "", "led_level", kMaxByteValue);
        Jack("jack_in", settings.led_state_jack_in, settings.dim_state_jack_in);
        Jack("jack_out", settings.led_state_jack_out, settings.dim_state_jack_out);
        settings.keypad_table = Byte(document, "", "keypad_table", kMaxKeypadTable);
        CodeTable(settings.code_table);
        settings.version = OptionalVersion();
        settings.jack_status = document.contains("jack_status") ? Byte(document, "", "jack_status", kMaxByteValue) : 0;
    }

    DocumentError error;

private:
    [[noreturn]] void Fail(const std::string& pointer, const std::string& message) {
        error = {lines.LineOf(pointer), message};
        throw Invalid{};
    }

    // "jack_in.led", "code_table[3]": a member as a person names it.
    static std::string Name(const std::string& parent, const std::string& key) {
        return parent.empty() ? key : parent.substr(1) + "." + key;
    }

    const json& Member(const json& object, const std::string& parent, const char* key) {
        const auto found = object.find(key);
        if (found == object.end()) Fail(parent, "\"" + Name(parent, key) + "\" is missing");
        return *found;
    }

    void Format() {
        const json& format = Member(document, "", "format");
        if (format != kDocumentFormat) {
            Fail("/format", "\"format\" is " + Excerpt(format) + ", not \"" + kDocumentFormat +
                                "\": this is no settings document");
        }
        const json& version = Member(document, "", "format_version");
        // The integer itself: 1.0 and 1e0 are other numbers in a JSON text.
        if (!version.is_number_integer() || version != kDocumentFormatVersion) {
            Fail("/format_version", "format version " + Excerpt(version) + " is not supported (this program reads " +
                                        std::to_string(kDocumentFormatVersion) + ")");
        }
    }

    template <typename Iterator>
    void OnlyKnown(const json& object, const std::string& parent, Iterator first, Iterator last) {
        for (const auto& item : object.items()) {
            const std::string& key = item.key();
            if (std::find_if(first, last, [&](const char* known) { return key == known; }) == last) {
                Fail(parent + "/" + DocumentLines::PointerStep(key),
                     "unknown member " + DocumentLines::Quoted(Name(parent, key)));
            }
        }
    }

    std::uint8_t Byte(const json& object, const std::string& parent, const char* key, unsigned max) {
        const json& value = Member(object, parent, key);
        if (!value.is_number_integer() || value < 0 || value > max) {
            Fail(parent + "/" + key, Name(parent, key) + " must be a whole number from 0 to " + std::to_string(max) +
                                         ", not " + Excerpt(value));
        }
        return value.get<std::uint8_t>();
    }

    void Jack(const char* key, std::uint8_t& led, std::uint8_t& dim) {
        const std::string pointer = std::string("/") + key;
        const json& jack = Member(document, "", key);
        if (!jack.is_object()) Fail(pointer, std::string(key) + " must be an object with \"led\" and \"dim\"");
        OnlyKnown(jack, pointer, kJackMembers.begin(), kJackMembers.end());
        led = Byte(jack, pointer, "led", kMaxByteValue);
        dim = Byte(jack, pointer, "dim", kMaxByteValue);
    }

    void CodeTable(std::uint8_t (&table)[kCodeTableLength]) {
        const json& codes = Member(document, "", "code_table");
        if (!codes.is_array() || codes.size() != kCodeTableLength) {
            Fail("/code_table", "code_table must be a list of " + std::to_string(kCodeTableLength) + " key codes" +
                                    (codes.is_array() ? ", not " + std::to_string(codes.size()) : ""));
        }
        for (std::size_t i = 0; i < kCodeTableLength; ++i) {
            const json& code = codes[i];
            if (!code.is_string() || !ParseHexByte(code.get<std::string>(), table[i])) {
                Fail("/code_table/" + std::to_string(i), "code_table[" + std::to_string(i) +
                                                             "] must be a key code of one or two hex digits, not " +
                                                             Excerpt(code));
            }
        }
    }

    std::string Serial() {
        const json& serial = Member(document, "", "serial_number");
        std::string bytes;
        if (!serial.is_string() || !TextAsBytes(serial.get<std::string>(), bytes) ||
            bytes.size() > kMaxVersionAndSerialLength) {
            Fail("/serial_number", "serial_number must be a text of at most " +
                                       std::to_string(kMaxVersionAndSerialLength) +
                                       " characters from U+0001 to U+00FF (a byte each), not " + Excerpt(serial));
        }
        return bytes;
    }

    std::string OptionalVersion() {
        if (!document.contains("firmware_version")) return "";
        const json& version = document["firmware_version"];
        std::string bytes;
        if (!version.is_string() || !TextAsBytes(version.get<std::string>(), bytes)) {
            Fail("/firmware_version",
                 "firmware_version must be a text of characters from U+0001 to U+00FF, not " + Excerpt(version));
        }
        return bytes;
    }

    const json& document;
    const DocumentLines& lines;
};

}  // namespace

std::string FormatSettingsDocument(const DEVICE_INFO& settings) {
    nlohmann::ordered_json codes = nlohmann::ordered_json::array();
    for (const std::uint8_t code : settings.code_table) {
        codes.push_back(FormatHexByte(code));
    }
    const nlohmann::ordered_json document = {
        {"format", kDocumentFormat},
        {"format_version", kDocumentFormatVersion},
        {"firmware_version", vexo::BytesAsCharacters(settings.version)},
        {"serial_number", vexo::BytesAsCharacters(settings.serial_number)},
        {"led_level", settings.led_level},
        {"jack_in", {{"led", settings.led_state_jack_in}, {"dim", settings.dim_state_jack_in}}},
        {"jack_out", {{"led", settings.led_state_jack_out}, {"dim", settings.dim_state_jack_out}}},
        {"keypad_table", settings.keypad_table},
        {"code_table", codes},
        {"jack_status", settings.jack_status},
    };
    // In ASCII: every character beyond it as an escape.
    return document.dump(2, ' ', true) + "\n";
}

bool ParseSettingsDocument(const std::string& text, DEVICE_INFO& settings, DocumentError& error) {
    DocumentLines lines;
    if (!lines.Read(text, kDocumentDepth, error)) return false;
    const json document = json::parse(text);
    DocumentCheck check(document, lines);
    DEVICE_INFO parsed;
    try {
        check.Whole(parsed);
    } catch (const Invalid&) {
        error = check.error;
        return false;
    }
    settings = parsed;
    return true;
}

}  // namespace vexo
