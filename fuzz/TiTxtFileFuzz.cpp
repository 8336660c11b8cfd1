// The TI-TXT reader on files, as the erase and the verification use it:
// BSL_openTI_TextForRead, then BSL_moreDataToRead_TextFile and
// BSL_readTI_TextFile until the file is used up.
// Input: two bytes for the block size (low byte first; taken as a signed
// 16-bit number), then the file's bytes.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bsl/Bsl430.h"
#include "FuzzInput.h"
#include "bsl/TiTxt.h"

namespace {

// One file for the whole fuzzing process, rewritten for every input and
// removed at its exit. Path and removal are one object, so that the path
// outlives its use in the removal.
class ScratchFile {
public:
    ScratchFile() : filePath((std::filesystem::temp_directory_path() / "vexo-fuzz-titxt-XXXXXX").string()) {
        const int fd = mkstemp(filePath.data());
        FUZZ_CHECK(fd >= 0);
        close(fd);
    }
    ~ScratchFile() { std::remove(filePath.c_str()); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::string& path() const { return filePath; }

private:
    std::string filePath;
};

const std::string& FilePath() {
    static const ScratchFile file;
    return file.path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vexofuzz::InputReader input(data, size);
    const std::uint8_t low = input.Byte();
    const std::uint8_t high = input.Byte();
    const int maxBytes = static_cast<std::int16_t>(low | high << 8);
    const std::string text(reinterpret_cast<const char*>(input.Here()), input.Left());

    std::FILE* file = std::fopen(FilePath().c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(std::fwrite(text.data(), 1, text.size(), file) == text.size());
    std::fclose(file);

    const vexo::titxt::ParseResult parsed = vexo::titxt::Parse(text);
    std::string path = FilePath();
    const int opened = BSL_openTI_TextForRead(path.data());
    FUZZ_CHECK(opened == (parsed.ok ? 0 : -2));
    if (!parsed.ok) {
        FUZZ_CHECK(BSL_moreDataToRead_TextFile() == 0);
        FUZZ_CHECK(BSL_readTI_TextFile(maxBytes).numberOfBytes == 0);
        return 0;
    }

    vexo::titxt::BlockReader expected(parsed.image);
    const std::size_t clamped =
        maxBytes <= 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(maxBytes), BSL_MEMORY_BLOCK_BYTES);
    std::size_t total = 0;
    while (BSL_moreDataToRead_TextFile() != 0) {
        const MemoryBlock block = BSL_readTI_TextFile(maxBytes);
        if (clamped == 0) {
            // A block size of nothing reads nothing and leaves the file where it is.
            FUZZ_CHECK(block.numberOfBytes == 0);
            break;
        }
        FUZZ_CHECK(expected.HasMore());
        const vexo::titxt::Block want = expected.Next(clamped);
        FUZZ_CHECK(block.numberOfBytes > 0);
        FUZZ_CHECK(block.startAddress == want.address);
        FUZZ_CHECK(block.numberOfBytes == want.bytes.size());
        FUZZ_CHECK(std::equal(want.bytes.begin(), want.bytes.end(), block.data));
        total += block.numberOfBytes;
    }
    if (clamped != 0) {
        FUZZ_CHECK(!expected.HasMore());
        FUZZ_CHECK(total == parsed.image.DataBytes());
    }
    BSL_closeTI_Text();
    FUZZ_CHECK(BSL_moreDataToRead_TextFile() == 0);
    return 0;
}
