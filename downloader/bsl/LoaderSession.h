// One connection to a keypad's loader and what the exchanges over it left:
// the bootstrap-loader commands over the loader link. A run owns its
// session; the BSL_* functions (Bsl430.h) are a front over one of their own.
// Used from one thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Bsl430.h"
#include "LoaderLink.h"
#include "LoaderResult.h"
#include "TiTxt.h"
#include "WriteProgress.h"

namespace vexo::bsl {

class LoaderSession {
public:
    LoaderSession() = default;
    LoaderSession(const LoaderSession&) = delete;
    LoaderSession& operator=(const LoaderSession&) = delete;

    // Closes the connection before it and opens the loader of address: its
    // index counts among candidates, the paths of the devices of its ids
    // that the caller may open, in enumeration order. No address is refused.
    // 0 when the connection is open, 1 when not.
    std::uint8_t Open(const std::optional<LoaderAddress>& address, const std::vector<std::string>& candidates);
    void Close();

    // 0 when the loader accepted the 32 bytes of the block.
    std::uint8_t SendPassword(const MemoryBlock& password);
    // Writes every byte of a TI-TXT text, or of the file at path, or of an
    // image; fast sends data blocks without an answer per packet. 0 on
    // success, 1 when the text cannot be read or the loader refused a block.
    // progress is told after each data block.
    int WriteText(const char* text, bool fast);
    int WriteFile(const char* path, bool fast, const WriteProgress& progress = {});
    int WriteImage(const vexo::titxt::Image& image, bool fast, const WriteProgress& progress = {});
    // The chip jumps to address; no answer.
    void LoadPc(std::uint32_t address);
    // As BSL_TX_BSL_Version_String; the text lives as long as the session,
    // until the next call.
    const char* VersionText();
    // 0 when the flash segment holding address was erased.
    std::uint8_t EraseSegment(std::uint32_t address);
    // 0 when the loader answered the CRC of the range (see LastReply).
    std::uint8_t CheckCrc(std::uint32_t address, std::uint32_t length);
    const BSLReplyRecord& LastReply() const { return lastReply; }

    // Reading an image in blocks, cut as titxt::BlockReader cuts them; one
    // image at a time. OpenFileForRead gives -2 when the file cannot be
    // opened or is not valid TI-TXT, else 0.
    int OpenFileForRead(const char* path);
    void OpenImageForRead(const vexo::titxt::Image& image);
    bool MoreToRead() const;
    MemoryBlock ReadBlock(int maxBytes);
    void CloseRead();

    // The result of the last call that exchanged reports with a loader (or
    // refused to); kOk before the first.
    const LoaderResult& LastResult() const { return lastResult; }

private:
    std::optional<Bytes> Transact(const Bytes& core);
    bool Settle(LoaderResult result);
    bool Settle(LoaderOutcome outcome) { return Settle(LoaderResult{outcome}); }
    void RecordReply(const Bytes& core);
    std::uint8_t MessageResult(const Bytes& core);
    std::optional<Bytes> DataResult(const Bytes& core, std::size_t count);
    bool WriteData(std::uint32_t address, const std::uint8_t* data, std::size_t count, bool fast);
    int WriteParsed(const std::optional<vexo::titxt::Image>& image, bool fast, const WriteProgress& progress);

    LoaderLink link;
    BSLReplyRecord lastReply{};
    LoaderResult lastResult{};
    std::optional<vexo::titxt::BlockReader> file;
    char versionText[40] = "ERROR";
};

// The password of a loader whose flash is blank: 32 bytes of 0xFF.
MemoryBlock BlankPassword();

// The first block of at most maxBytes of a TI-TXT text in memory (empty when
// the text is not valid TI-TXT).
MemoryBlock FirstBlockOfText(const char* text, int maxBytes);

}  // namespace vexo::bsl
