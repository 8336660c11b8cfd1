// The settings document: a keypad's settings as a small JSON document, as
// vexo-settings exports and imports them and the downloader backs them up.
//
//   {
//     "format": "vexo-settings",
//     "format_version": 1,
//     "firmware_version": "3.4.1",
//     "serial_number": "SN-4711",
//     "led_level": 31,
//     "jack_in": { "led": 3, "dim": 1 },
//     "jack_out": { "led": 10, "dim": 12 },
//     "keypad_table": 2,
//     "code_table": [ "3A", "0F", ... 20 hex bytes ],
//     "jack_status": 7
//   }
//
// firmware_version and jack_status tell what the keypad reported; they are
// not settings, and a document may leave them out. Every other member is
// required, and no other member is allowed. The keypad's texts are bytes:
// each is the character of the same number (U+0001 to U+00FF), written as a
// \u escape when it is no printable ASCII, so that every serial number a
// keypad holds comes back as it was. Nothing nests deeper than the jacks'
// objects and the code table's list.
#pragma once

#include <string>

#include "DocumentLines.h"
#include "VexoApi.h"

namespace vexo {

inline constexpr const char* kDocumentFormat = "vexo-settings";
inline constexpr int kDocumentFormatVersion = 1;

// The document of settings, every field of the record included.
std::string FormatSettingsDocument(const DEVICE_INFO& settings);

// Checks the whole document and fills settings only when all of it is good
// (version and jack_status are left empty and 0 when the document has none).
// False with the first thing wrong and its line otherwise.
bool ParseSettingsDocument(const std::string& text, DEVICE_INFO& settings, DocumentError& error);

}  // namespace vexo
