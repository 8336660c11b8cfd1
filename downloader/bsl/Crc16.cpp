/*
 * Computes the CRC a byte at a time with shifts instead of a lookup table.
 */
#include "Crc16.h"

namespace vexo {

void Crc16::Add(std::uint8_t byte) {
    std::uint8_t x = static_cast<std::uint8_t>((value >> 8) ^ byte);
    x = static_cast<std::uint8_t>(x ^ (x >> 4));
    // The shifts by 12, 5 and 0 are the polynomial's terms.
    value = static_cast<std::uint16_t>((value << 8) ^ (x << 12) ^ (x << 5) ^ x);
}

std::uint16_t Crc16::Of(const std::uint8_t* bytes, std::size_t count) {
    Crc16 crc;
    for (std::size_t i = 0; i < count; ++i) crc.Add(bytes[i]);
    return crc.Value();
}

}  // namespace vexo
