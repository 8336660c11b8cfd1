// The keypad's texts (serial number, firmware version) are bytes, any but
// zero. The forms in which the programs write them, and the choice of a
// keypad by what they wrote.
#pragma once

#include <string>
#include <string_view>

namespace vexo {

// For a person: printable ASCII as it stands, a backslash doubled, any other
// byte as \xHH.
std::string Printable(std::string_view bytes);

// For a JSON document: each byte the character of the same number (U+0001 to
// U+00FF), in UTF-8.
std::string BytesAsCharacters(std::string_view bytes);

// Whether given names the serial number serial in one of the forms the
// programs write it: its bytes, Printable, or BytesAsCharacters (what a JSON
// parser gives for the document's or the list's value).
bool NamesSerialNumber(std::string_view given, std::string_view serial);

}  // namespace vexo
