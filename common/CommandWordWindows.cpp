// Windows: a word with anything beyond letters, digits and -._\: goes in
// double quotes, which cmd and PowerShell both take (a path holds no double
// quote; the location path's parentheses and '#', and commas, are quoted for
// PowerShell).
#include <string>

#include "CommandWord.h"

std::string CommandWord(const std::string& text) {
    const bool plain = !text.empty() && text.find_first_not_of(
                                            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                            "0123456789-._\\:") == std::string::npos;
    return plain ? text : "\"" + text + "\"";
}
