// Linux: a word with anything beyond letters, digits and -._/:=+,@ goes in
// single quotes, each single quote of it as '\''.
#include <string>

#include "CommandWord.h"

std::string CommandWord(const std::string& text) {
    const bool plain = !text.empty() && text.find_first_not_of(
                                            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                            "0123456789-._/:=+,@") == std::string::npos;
    if (plain) return text;
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}
