// Where each value of a JSON text sits, so that a check of the settings
// document can name the line that is wrong.
#pragma once

#include <map>
#include <string>

namespace vexo {

struct DocumentError {
    int line = 0;
    std::string message;
};

class DocumentLines {
public:
    // Reads text as JSON and notes the line of every value, by its JSON
    // pointer ("" for the whole document, "/jack_in/led", "/code_table/3").
    // False on a syntax error, a key given twice in one object or objects
    // and lists nested deeper than maxDepth (the document itself is depth
    // 1), with the line and the cause in error. The reading keeps no stack
    // of its own beyond maxDepth, however deep the text nests.
    bool Read(const std::string& text, std::size_t maxDepth, DocumentError& error);

    // The line of the value at pointer; 1 for a pointer that Read did not see.
    int LineOf(const std::string& pointer) const;

    // A key as one step of a JSON pointer ('~' and '/' escaped).
    static std::string PointerStep(const std::string& key);

    // A key as a message quotes it: a JSON string in ASCII, cut short.
    static std::string Quoted(const std::string& key);

private:
    std::map<std::string, int> lines;
};

}  // namespace vexo
