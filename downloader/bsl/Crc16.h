#pragma once

#include <cstddef>
#include <cstdint>

namespace vexo {

// CRC-16/CCITT-FALSE (polynomial 0x1021, initial 0xFFFF, no reflection, no
// final XOR), as the loader's CRC check computes it.
class Crc16 {
public:
    void Reset() { value = 0xFFFF; }
    void Add(std::uint8_t byte);
    std::uint16_t Value() const { return value; }

    static std::uint16_t Of(const std::uint8_t* bytes, std::size_t count);

private:
    std::uint16_t value = 0xFFFF;
};

}  // namespace vexo
