/*
 * Maps each value of a JSON text to the line it sits on, by running nlohmann's event parser over
 * the text without building a document. Read hands the parser iterators that write how far they
 * have come into one shared pointer, and the recorder turns that pointer into a line number at
 * each event. A stack of frames, one per open object or list, supplies the JSON pointer under
 * which the line is stored. An event that returns false ends the parse, with the error already
 * filled in. LineOf then answers from the finished table.
 */
#include "DocumentLines.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <set>
#include <vector>

namespace vexo {

namespace {

using json = nlohmann::json;

// Hands the text to the parser and remembers how far it has read: a value's
// event comes right after its last character was read (one more for a
// number, whose end shows only at the next character).
class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator(const char* start, const char** readSoFar) : position(start), furthest(readSoFar) {}
    reference operator*() const { return *position; }
    // The parser works on copies of the iterator, and they all report to the same place; the
    // maximum keeps a copy that lags behind from pulling the mark back.
    CountingIterator& operator++() {
        ++position;
        *furthest = std::max(*furthest, position);
        return *this;
    }
    bool operator==(const CountingIterator& other) const { return position == other.position; }
    bool operator!=(const CountingIterator& other) const { return position != other.position; }

private:
    const char* position;
    const char** furthest;
};

class LineRecorder final : public nlohmann::json_sax<json> {
public:
    LineRecorder(const std::string& source, const char** readSoFar, std::size_t depthAllowed,
                 std::map<std::string, int>& lineTable, DocumentError& failure)
        : text(source), furthest(readSoFar), maxDepth(depthAllowed), lines(lineTable), error(failure) {}

    bool null() override { return Value(); }
    bool boolean(bool) override { return Value(); }
    bool number_integer(number_integer_t) override { return Value(); }
    bool number_unsigned(number_unsigned_t) override { return Value(); }
    bool number_float(number_float_t, const string_t&) override { return Value(); }
    bool string(string_t&) override { return Value(); }
    bool binary(binary_t&) override { return Value(); }
    bool start_object(std::size_t) override { return Open(false); }
    bool start_array(std::size_t) override { return Open(true); }
    bool end_object() override { return Close(); }
    bool end_array() override { return Close(); }

    bool key(string_t& name) override {
        Frame& frame = frames.back();
        // The set belongs to one frame, so the same key may appear again in another object.
        if (!frame.keys.insert(name).second) {
            error = {CurrentLine(), DocumentLines::Quoted(name) + " is given twice"};
            return false;
        }
        frame.pendingKey = name;
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& cause) override {
        // nlohmann's text reads "[json.exception.parse_error.101] parse error
        // at line 1, column 2: syntax error ..." (or "[json.exception.
        // out_of_range.406] number overflow ..."); the line is told apart.
        const std::string what = cause.what();
        // The search for the colon starts at "column", so what is left of the first sample begins
        // at "syntax error". An overflow text has no column and loses only its bracketed prefix.
        const std::size_t column = what.find("column");
        const std::size_t colon = column == std::string::npos ? column : what.find(": ", column);
        const std::size_t kind = what.rfind("[json.exception.", 0) == 0 ? what.find("] ") : std::string::npos;
        const std::string message = colon != std::string::npos  ? what.substr(colon + 2)
                                    : kind != std::string::npos ? what.substr(kind + 2)
                                                                : what;
        error = {CurrentLine(), ShortToken(message)};
        return false;
    }

private:
    // nlohmann's texts quote the token read so far ("...; last read: 'TOKEN'",
    // "number overflow parsing 'TOKEN'"), whole: cut to its start.
    static std::string ShortToken(const std::string& message) {
        constexpr std::size_t kLongest = 40;
        const std::size_t quote = message.find('\'');
        if (quote == std::string::npos || message.size() - quote <= kLongest + 2) return message;
        // The limit counts both quotes: a token of 40 bytes takes 42 and stays whole. Beyond that
        // cut is a valid index, and stepping back over UTF-8 continuation bytes keeps a character
        // from being split.
        std::size_t cut = quote + 1 + kLongest;
        // Whole characters only.
        while (cut > quote + 1 && (static_cast<unsigned char>(message[cut]) & 0xC0) == 0x80) --cut;
        return message.substr(0, cut) + "...'";
    }

    struct Frame {
        std::string pointer;
        bool isArray = false;
        std::size_t nextIndex = 0;
        std::set<std::string> keys;
        std::string pendingKey;
    };

    // The line of the last character read, not counting a newline that
    // only ended a number.
    int CurrentLine() const {
        std::size_t end = static_cast<std::size_t>(*furthest - text.data());
        if (end > 0 && text[end - 1] == '\n') --end;
        const std::size_t last = end > 0 ? end - 1 : 0;
        return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(last), '\n'));
    }

    // Advances the list's index as it goes, so it must run exactly once per value. The fourth
    // value of the list at /code_table gets /code_table/3.
    std::string NextPointer() {
        if (frames.empty()) return "";
        Frame& frame = frames.back();
        const std::string step =
            frame.isArray ? std::to_string(frame.nextIndex++) : DocumentLines::PointerStep(frame.pendingKey);
        return frame.pointer + "/" + step;
    }

    bool Value() {
        lines[NextPointer()] = CurrentLine();
        return true;
    }

    bool Open(bool isArray) {
        // Checked before the push: with maxDepth 1 the outermost object opens and one inside it is
        // refused.
        if (frames.size() >= maxDepth) {
            error = {CurrentLine(), "objects and lists nest deeper than the " + std::to_string(maxDepth) +
                                        " levels of a settings document"};
            return false;
        }
        // Taken before the push, while the top frame is still the parent.
        const std::string pointer = NextPointer();
        lines[pointer] = CurrentLine();
        frames.push_back(Frame{pointer, isArray, 0, {}, {}});
        return true;
    }

    bool Close() {
        frames.pop_back();
        return true;
    }

    const std::string& text;
    const char** furthest;
    const std::size_t maxDepth;
    std::map<std::string, int>& lines;
    DocumentError& error;
    std::vector<Frame> frames;
};

}  // namespace

bool DocumentLines::Read(const std::string& text, std::size_t maxDepth, DocumentError& error) {
    lines.clear();
    const char* furthest = text.data();
    LineRecorder recorder(text, &furthest, maxDepth, lines, error);
    // Both iterators and the recorder must point into this same text, since CurrentLine subtracts
    // text.data() from the shared mark.
    const CountingIterator begin(text.data(), &furthest);
    const CountingIterator end(text.data() + text.size(), &furthest);
    return json::sax_parse(begin, end, &recorder);
}

int DocumentLines::LineOf(const std::string& pointer) const {
    const auto found = lines.find(pointer);
    return found == lines.end() ? 1 : found->second;
}

std::string DocumentLines::Quoted(const std::string& key) {
    constexpr std::size_t kLongest = 40;
    // Escaping to ASCII lets the cut fall at any byte without splitting a UTF-8 character. The
    // limit includes the quotes, so 38 plain letters fit and 39 lose their closing quote to the
    // dots. dump throws on invalid UTF-8, which the parser has already ruled out for the keys it
    // delivers.
    const std::string text = json(key).dump(-1, ' ', true);
    return text.size() <= kLongest ? text : text.substr(0, kLongest) + "...";
}

std::string DocumentLines::PointerStep(const std::string& key) {
    std::string step;
    // One pass over the characters, so the '~' of an added escape is not escaped again: a/b~c
    // becomes a~1b~0c. A key a/b thus stays distinct from a key b inside a.
    for (const char c : key) {
        if (c == '~') {
            step += "~0";
        } else if (c == '/') {
            step += "~1";
        } else {
            step += c;
        }
    }
    return step;
}

}  // namespace vexo
