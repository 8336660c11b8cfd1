// Helpers shared by the fuzz targets: taking an input apart, and a check that
// stops the run with a message (libFuzzer keeps the input that stopped it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace vexofuzz {

// Reads the fuzzer's bytes front to back; past the end it gives zeros.
class InputReader {
public:
    InputReader(const std::uint8_t* data, std::size_t size) : at(data), left(size) {}
    bool Empty() const { return left == 0; }
    std::size_t Left() const { return left; }
    const std::uint8_t* Here() const { return at; }
    std::uint8_t Byte() {
        if (left == 0) return 0;
        --left;
        return *at++;
    }
    // Up to count bytes; advances past them.
    std::size_t Take(std::size_t count) {
        const std::size_t taken = count < left ? count : left;
        at += taken;
        left -= taken;
        return taken;
    }

private:
    const std::uint8_t* at;
    std::size_t left;
};

[[noreturn]] inline void Fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
    std::abort();
}

}  // namespace vexofuzz

#define FUZZ_CHECK(condition) ((condition) ? static_cast<void>(0) : ::vexofuzz::Fail(#condition, __FILE__, __LINE__))
