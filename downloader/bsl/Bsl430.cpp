// The bootstrap-loader commands over the loader link. One session per
// process, used from one thread.
#include "Bsl430.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "FirmwareFile.h"
#include "ImageTransfer.h"
#include "LoaderLink.h"
#include "LoaderResult.h"
#include "TiTxt.h"
#include "WriteProgress.h"

namespace {

using vexo::bsl::Bytes;
using vexo::bsl::LoaderOutcome;
using vexo::bsl::LoaderResult;

// The first byte of a core sent to the loader. kRxDataBlockFast and kLoadPc are sent without
// waiting for an answer; the others go through Transact and wait for one.
enum Command : std::uint8_t {
    kRxDataBlock = 0x10,
    kRxPassword = 0x11,
    kEraseSegment = 0x12,
    kCrcCheck = 0x16,
    kLoadPc = 0x17,
    kTxBslVersion = 0x19,
    kRxDataBlockFast = 0x1B,
};

// The first byte of an answer tells its kind: data follows 0x3A, a single status byte follows
// 0x3B.
enum Response : std::uint8_t { kDataResponse = 0x3A, kMessageResponse = 0x3B };

constexpr std::uint8_t kMessageSuccess = 0x00;
constexpr std::size_t kPasswordBytes = 32;
// With the command byte and three address bytes in front, a full write core is 62 bytes long.
constexpr std::size_t kMaxDataPerBlock = 58;
constexpr int kAnswerTimeoutMs = 2000;

// What the C interface must remember between calls, since its functions take no handle.
struct Session {
    vexo::bsl::LoaderLink link;
    BSLReplyRecord lastReply{};
    LoaderResult lastResult{};
    // Empty unless a file or an image is open for reading block by block.
    std::optional<vexo::titxt::BlockReader> file;
    char versionText[40] = "ERROR";
};

Session& TheSession() {
    static Session session;
    return session;
}

// Three bytes, lowest first: 0x012345 is appended as 45 23 01. Bits above the 24th are dropped.
void AppendAddress(Bytes& core, std::uint32_t address) {
    core.push_back(static_cast<std::uint8_t>(address));
    core.push_back(static_cast<std::uint8_t>(address >> 8));
    core.push_back(static_cast<std::uint8_t>(address >> 16));
}

// Rewrites a USB core reply into the serial packet layout of the record.
void RecordReply(const Bytes& core) {
    BSLReplyRecord& record = TheSession().lastReply;
    // Cleared first, so that a short answer leaves no bytes of a longer one before it.
    record = {};
    record.bytes[1] = 0x80;
    record.bytes[2] = static_cast<std::uint8_t>(core.size());
    record.bytes[3] = static_cast<std::uint8_t>(core.size() >> 8);
    // The core begins at byte 4, after the header: the answer 3B 00 is recorded as 00 80 02 00 3B
    // 00. A core too long for the record is cut, while the two length bytes keep its full size.
    std::copy_n(core.begin(), std::min<std::size_t>(core.size(), BSL_REPLY_BYTES - 4), record.bytes + 4);
}

// Keeps the result of an exchange, for the step that made it to report,
// with hidapi's text where a call of hidapi's failed.
bool Settle(LoaderResult result) {
    Session& session = TheSession();
    if (result.outcome == LoaderOutcome::kSendFailed || result.outcome == LoaderOutcome::kDeviceGone ||
        result.outcome == LoaderOutcome::kOpenFailed)
        result.detail = session.link.ErrorText();
    session.lastResult = std::move(result);
    return session.lastResult.ok();
}

bool Settle(LoaderOutcome outcome) { return Settle(LoaderResult{outcome}); }

// The size is checked as well, so where this holds the status in answer[1] may be read.
bool IsMessage(const Bytes& answer) { return answer.size() == 2 && answer[0] == kMessageResponse; }

// Sends a command and returns its answer's core bytes, if one came.
std::optional<Bytes> Transact(const Bytes& core) {
    Session& session = TheSession();
    // An answer that arrived after an earlier command's time-out would otherwise be taken for the
    // answer to this one.
    session.link.DiscardPending();
    if (!Settle(session.link.Send(core))) return std::nullopt;
    vexo::bsl::Received answer = session.link.Receive(kAnswerTimeoutMs);
    if (!Settle(answer.outcome)) return std::nullopt;
    // An empty core leaves the previous record in place; MessageResult and DataResult then reject
    // it by its size.
    if (!answer.core.empty()) RecordReply(answer.core);
    return std::move(answer.core);
}

// 0 when the loader answered the command with the success message.
std::uint8_t MessageResult(const Bytes& core) {
    const std::optional<Bytes> answer = Transact(core);
    if (!answer) return 0xFF;
    if (!IsMessage(*answer)) {
        Settle(LoaderOutcome::kUnexpectedAnswer);
        return 0xFF;
    }
    // Transact has already stored the exchange as a success; a nonzero status replaces that, so
    // that LastLoaderResult shows the loader's refusal. The status itself is returned, whereas
    // 0xFF also stands for no usable answer.
    if ((*answer)[1] != kMessageSuccess) Settle({LoaderOutcome::kLoaderMessage, (*answer)[1]});
    return (*answer)[1];
}

// The data of a data answer of exactly count bytes.
std::optional<Bytes> DataResult(const Bytes& core, std::size_t count) {
    std::optional<Bytes> answer = Transact(core);
    if (!answer) return std::nullopt;
    // One byte more than the data, for the leading 0x3A: a CRC of two bytes comes as three.
    if (answer->size() != count + 1 || (*answer)[0] != kDataResponse) {
        // Even a success message counts as a failure here, because the data asked for did not
        // come.
        Settle(IsMessage(*answer) ? LoaderResult{LoaderOutcome::kLoaderMessage, (*answer)[1]}
                                  : LoaderResult{LoaderOutcome::kUnexpectedAnswer});
        return std::nullopt;
    }
    return Bytes(answer->begin() + 1, answer->end());
}

bool WriteData(std::uint32_t address, const std::uint8_t* data, std::size_t count, bool fast) {
    Bytes core{fast ? kRxDataBlockFast : kRxDataBlock};
    core.reserve(4 + count);
    AppendAddress(core, address);
    core.insert(core.end(), data, data + count);
    // True means only that the block was sent. Whether the loader stored it shows later, for
    // instance in a CRC check.
    if (fast) return Settle(TheSession().link.Send(core));
    return MessageResult(core) == kMessageSuccess;
}

struct WriteProgress {
    vexo::bsl::WriteProgressSink sink = nullptr;
    void* context = nullptr;
};

// Kept apart from the session: WriteProgressScope sets it, and the two writers of firmware files
// pass it to WriteImage.
WriteProgress& TheWriteProgress() {
    static WriteProgress progress;
    return progress;
}

int WriteImage(const vexo::titxt::Image& image, bool fast, const WriteProgress& progress = {}) {
    const std::size_t total = image.DataBytes();
    std::size_t done = 0;
    for (const vexo::titxt::Section& section : image.sections) {
        for (std::size_t offset = 0, count = 0; offset < section.bytes.size(); offset += count) {
            const std::uint32_t address = section.address + static_cast<std::uint32_t>(offset);
            // The smallest of three limits. A section of 130 bytes well clear of the 64K boundary
            // goes out as 58, 58 and 14. The result must not be 0, or offset would stand still and
            // the loop would not end.
            count = std::min({kMaxDataPerBlock, section.bytes.size() - offset, vexo::titxt::RoomBefore64K(address)});
            // The first failure ends the write; blocks sent before it are not undone.
            if (!WriteData(address, section.bytes.data() + offset, count, fast)) return 1;
            done += count;
            if (progress.sink != nullptr) progress.sink(done, total, progress.context);
        }
    }
    return 0;
}

std::optional<vexo::titxt::Image> ParseText(const char* text) {
    if (text == nullptr) return std::nullopt;
    vexo::titxt::ParseResult parsed = vexo::titxt::Parse(text);
    if (!parsed.ok) return std::nullopt;
    return std::move(parsed.image);
}

// An unreadable file and a malformed one both come back empty, so callers cannot tell them apart.
std::optional<vexo::titxt::Image> ParseFile(const char* path) {
    const std::optional<std::string> text = vexo::titxt::ReadFirmwareText(path);
    if (!text) return std::nullopt;
    vexo::titxt::ParseResult parsed = vexo::titxt::Parse(*text);
    if (!parsed.ok) return std::nullopt;
    return std::move(parsed.image);
}

MemoryBlock ToMemoryBlock(const vexo::titxt::Block& block) {
    MemoryBlock result{};
    result.startAddress = block.address;
    // Limited before the copy, so that the bytes fit into result.data; the rest of the array stays
    // zero.
    result.numberOfBytes =
        static_cast<std::uint32_t>(std::min<std::size_t>(block.bytes.size(), BSL_MEMORY_BLOCK_BYTES));
    std::copy_n(block.bytes.begin(), result.numberOfBytes, result.data);
    return result;
}

std::size_t ClampBlockSize(int maxBytes) {
    // Tested before the cast, which would turn a negative count into a huge size.
    if (maxBytes <= 0) return 0;
    return std::min<std::size_t>(static_cast<std::size_t>(maxBytes), BSL_MEMORY_BLOCK_BYTES);
}

}  // namespace

namespace vexo::bsl {

WriteProgressScope::WriteProgressScope(WriteProgressSink sink, void* context) { TheWriteProgress() = {sink, context}; }

// Sets no sink at all rather than an outer scope's, so after a nested scope ends, the outer one
// gets no more progress.
WriteProgressScope::~WriteProgressScope() { TheWriteProgress() = {}; }

// Replaces whatever was open; the blocks are then fetched with BSL_readTI_TextFile, as for a file
// opened by path.
void OpenImageForRead(const vexo::titxt::Image& image) { TheSession().file.emplace(image); }

int WriteImageFile(const vexo::titxt::Image& image, int fast) {
    return WriteImage(image, fast == 1, TheWriteProgress());
}

}  // namespace vexo::bsl

extern "C" {

// Kept as the interface defines it: the layer speaks only this one setting.
void BSL_setFamily(int) {}

// Kept as the interface defines it: the layer speaks only this one setting.
void BSL_setCom(int) {}

uint8_t BSL_initialize_BSL(char* connection) {
    Session& session = TheSession();
    // The old link goes first, so a refused connection text also leaves no link open.
    session.link.Close();
    const auto address = connection == nullptr ? std::nullopt : vexo::bsl::ParseConnectionText(connection);
    if (!address) return Settle(LoaderOutcome::kRefused) ? 0 : 1;
    return Settle(session.link.Open(*address)) ? 0 : 1;
}

void BSL_close_BSL(void) { TheSession().link.Close(); }

uint8_t BSL_RX_Password(MemoryBlock password) {
    // A password of another length is refused before anything is sent.
    if (password.numberOfBytes != kPasswordBytes) {
        Settle(LoaderOutcome::kRefused);
        return 0xFF;
    }
    Bytes core{kRxPassword};
    core.reserve(1 + kPasswordBytes);
    core.insert(core.end(), password.data, password.data + kPasswordBytes);
    return MessageResult(core);
}

// 32 bytes of 0xFF, which is what erased flash reads as. BSL_RX_Password sends only the data, not
// the start address.
MemoryBlock BSL_getDefaultPass(void) {
    MemoryBlock password{};
    std::fill_n(password.data, kPasswordBytes, 0xFF);
    password.numberOfBytes = kPasswordBytes;
    password.startAddress = vexo::chip::kPasswordStart;
    return password;
}

int BSL_RX_TXT(char* text, int fast) {
    const auto image = ParseText(text);
    if (!image) return Settle(LoaderOutcome::kRefused) ? 0 : 1;
    // Unlike BSL_RX_TXT_File, this reports no progress, even inside a WriteProgressScope.
    return WriteImage(*image, fast == 1);
}

int BSL_RX_TXT_File(char* path, int fast) {
    // The whole file is parsed before the first block is sent, so a malformed one writes nothing.
    const auto image = ParseFile(path);
    if (!image) return Settle(LoaderOutcome::kRefused) ? 0 : 1;
    return WriteImage(*image, fast == 1, TheWriteProgress());
}

void BSL_LoadPC(uint32_t address) {
    Bytes core{kLoadPc};
    AppendAddress(core, address);
    // No answer is awaited, and the function returns nothing: a failed send shows only in
    // LastLoaderResult.
    Settle(TheSession().link.Send(core));
}

char* BSL_TX_BSL_Version_String(void) {
    Session& session = TheSession();
    const auto version = DataResult({kTxBslVersion}, 4);
    if (!version) {
        std::snprintf(session.versionText, sizeof session.versionText, "ERROR");
    } else {
        // The filled text takes 35 characters and its end, within the buffer's 40. The caller gets
        // a pointer to that buffer, so the next call overwrites the text.
        std::snprintf(session.versionText, sizeof session.versionText, "Vendor: %02X, CI: %02X, API: %02X, PI: %02X",
                      (*version)[0], (*version)[1], (*version)[2], (*version)[3]);
    }
    return session.versionText;
}

uint8_t BSL_eraseSegment(uint32_t address) {
    Bytes core{kEraseSegment};
    AppendAddress(core, address);
    return MessageResult(core);
}

uint8_t BSL_CRC_Check(uint32_t address, uint32_t length) {
    // The command has two bytes for the length, so 0xFFFF is the most it can ask for.
    if (length > 0xFFFF) {
        Settle(LoaderOutcome::kRefused);
        return 0xFF;
    }
    Bytes core{kCrcCheck};
    AppendAddress(core, address);
    core.push_back(static_cast<std::uint8_t>(length));
    core.push_back(static_cast<std::uint8_t>(length >> 8));
    // 0 means that a CRC came, not that it matches. The caller takes it from BSL_get_RX_Buffer,
    // where it stands in bytes 5 and 6, after the 0x3A in byte 4.
    return DataResult(core, 2) ? 0 : 0xFF;
}

BSLReplyRecord BSL_get_RX_Buffer(void) { return TheSession().lastReply; }

// Parses the text anew and leaves the session's open file alone, so each call returns the first
// block.
MemoryBlock BSL_readTI_Text(char* text, int maxBytes) {
    auto image = ParseText(text);
    if (!image) return MemoryBlock{};
    vexo::titxt::BlockReader reader(std::move(*image));
    return ToMemoryBlock(reader.Next(ClampBlockSize(maxBytes)));
}

int BSL_openTI_TextForRead(char* path) {
    Session& session = TheSession();
    // Closed before parsing, so that after a failed open no blocks of the earlier file can be
    // read.
    session.file.reset();
    auto image = ParseFile(path);
    if (!image) return -2;
    session.file.emplace(std::move(*image));
    return 0;
}

int BSL_moreDataToRead_TextFile(void) {
    const Session& session = TheSession();
    // Without an open file the answer is 0, which ends a reading loop at once.
    return session.file && session.file->HasMore() ? 1 : 0;
}

MemoryBlock BSL_readTI_TextFile(int maxBytes) {
    Session& session = TheSession();
    // The empty block has numberOfBytes 0.
    if (!session.file) return MemoryBlock{};
    return ToMemoryBlock(session.file->Next(ClampBlockSize(maxBytes)));
}

void BSL_closeTI_Text(void) { TheSession().file.reset(); }

}  // extern "C"

// Each exchange or refusal replaces this result, so it must be fetched before the next command.
// Opening and reading TI-TXT files leave it as it was.
vexo::bsl::LoaderResult vexo::bsl::LastLoaderResult() { return TheSession().lastResult; }
