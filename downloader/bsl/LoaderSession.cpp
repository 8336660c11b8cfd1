#include "LoaderSession.h"

#include <algorithm>
#include <cstdio>

#include "ChipMemory.h"
#include "FirmwareFile.h"

namespace vexo::bsl {

namespace {

enum Command : std::uint8_t {
    kRxDataBlock = 0x10,
    kRxPassword = 0x11,
    kEraseSegment = 0x12,
    kCrcCheck = 0x16,
    kLoadPc = 0x17,
    kTxBslVersion = 0x19,
    kRxDataBlockFast = 0x1B,
};

enum Response : std::uint8_t { kDataResponse = 0x3A, kMessageResponse = 0x3B };

constexpr std::uint8_t kMessageSuccess = 0x00;
constexpr std::size_t kPasswordBytes = 32;
constexpr std::size_t kMaxDataPerBlock = 58;
constexpr int kAnswerTimeoutMs = 2000;

void AppendAddress(Bytes& core, std::uint32_t address) {
    core.push_back(static_cast<std::uint8_t>(address));
    core.push_back(static_cast<std::uint8_t>(address >> 8));
    core.push_back(static_cast<std::uint8_t>(address >> 16));
}

bool IsMessage(const Bytes& answer) { return answer.size() == 2 && answer[0] == kMessageResponse; }

std::optional<vexo::titxt::Image> ParseText(const char* text) {
    if (text == nullptr) return std::nullopt;
    vexo::titxt::ParseResult parsed = vexo::titxt::Parse(text);
    if (!parsed.ok) return std::nullopt;
    return std::move(parsed.image);
}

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
    result.numberOfBytes =
        static_cast<std::uint32_t>(std::min<std::size_t>(block.bytes.size(), BSL_MEMORY_BLOCK_BYTES));
    std::copy_n(block.bytes.begin(), result.numberOfBytes, result.data);
    return result;
}

std::size_t ClampBlockSize(int maxBytes) {
    if (maxBytes <= 0) return 0;
    return std::min<std::size_t>(static_cast<std::size_t>(maxBytes), BSL_MEMORY_BLOCK_BYTES);
}

}  // namespace

// Rewrites a USB core reply into the serial packet layout of the record.
void LoaderSession::RecordReply(const Bytes& core) {
    lastReply = {};
    lastReply.bytes[1] = 0x80;
    lastReply.bytes[2] = static_cast<std::uint8_t>(core.size());
    lastReply.bytes[3] = static_cast<std::uint8_t>(core.size() >> 8);
    std::copy_n(core.begin(), std::min<std::size_t>(core.size(), BSL_REPLY_BYTES - 4), lastReply.bytes + 4);
}

// Keeps the result of an exchange, for the step that made it to report,
// with hidapi's text where a call of hidapi's failed.
bool LoaderSession::Settle(LoaderResult result) {
    if (result.outcome == LoaderOutcome::kSendFailed || result.outcome == LoaderOutcome::kDeviceGone ||
        result.outcome == LoaderOutcome::kOpenFailed)
        result.detail = link.ErrorText();
    lastResult = std::move(result);
    return lastResult.ok();
}

// Sends a command and returns its answer's core bytes, if one came.
std::optional<Bytes> LoaderSession::Transact(const Bytes& core) {
    link.DiscardPending();
    if (!Settle(link.Send(core))) return std::nullopt;
    Received answer = link.Receive(kAnswerTimeoutMs);
    if (!Settle(answer.outcome)) return std::nullopt;
    if (!answer.core.empty()) RecordReply(answer.core);
    return std::move(answer.core);
}

// 0 when the loader answered the command with the success message.
std::uint8_t LoaderSession::MessageResult(const Bytes& core) {
    const std::optional<Bytes> answer = Transact(core);
    if (!answer) return 0xFF;
    if (!IsMessage(*answer)) {
        Settle(LoaderOutcome::kUnexpectedAnswer);
        return 0xFF;
    }
    if ((*answer)[1] != kMessageSuccess) Settle({LoaderOutcome::kLoaderMessage, (*answer)[1]});
    return (*answer)[1];
}

// The data of a data answer of exactly count bytes.
std::optional<Bytes> LoaderSession::DataResult(const Bytes& core, std::size_t count) {
    std::optional<Bytes> answer = Transact(core);
    if (!answer) return std::nullopt;
    if (answer->size() != count + 1 || (*answer)[0] != kDataResponse) {
        Settle(IsMessage(*answer) ? LoaderResult{LoaderOutcome::kLoaderMessage, (*answer)[1]}
                                  : LoaderResult{LoaderOutcome::kUnexpectedAnswer});
        return std::nullopt;
    }
    return Bytes(answer->begin() + 1, answer->end());
}

bool LoaderSession::WriteData(std::uint32_t address, const std::uint8_t* data, std::size_t count, bool fast) {
    Bytes core{fast ? kRxDataBlockFast : kRxDataBlock};
    core.reserve(4 + count);
    AppendAddress(core, address);
    core.insert(core.end(), data, data + count);
    if (fast) return Settle(link.Send(core));
    return MessageResult(core) == kMessageSuccess;
}

std::uint8_t LoaderSession::Open(const std::optional<LoaderAddress>& address,
                                 const std::vector<std::string>& candidates) {
    link.Close();
    if (!address) return Settle(LoaderOutcome::kRefused) ? 0 : 1;
    const auto index = static_cast<std::size_t>(address->deviceIndex);
    if (index >= candidates.size()) return Settle(LoaderOutcome::kNotFound) ? 0 : 1;
    return Settle(link.Open(candidates[index])) ? 0 : 1;
}

void LoaderSession::Close() { link.Close(); }

std::uint8_t LoaderSession::SendPassword(const MemoryBlock& password) {
    if (password.numberOfBytes != kPasswordBytes) {
        Settle(LoaderOutcome::kRefused);
        return 0xFF;
    }
    Bytes core{kRxPassword};
    core.reserve(1 + kPasswordBytes);
    core.insert(core.end(), password.data, password.data + kPasswordBytes);
    return MessageResult(core);
}

int LoaderSession::WriteImage(const vexo::titxt::Image& image, bool fast, const WriteProgress& progress) {
    const std::size_t total = image.DataBytes();
    std::size_t done = 0;
    for (const vexo::titxt::Section& section : image.sections) {
        for (std::size_t offset = 0, count = 0; offset < section.bytes.size(); offset += count) {
            const std::uint32_t address = section.address + static_cast<std::uint32_t>(offset);
            count = std::min({kMaxDataPerBlock, section.bytes.size() - offset, vexo::titxt::RoomBefore64K(address)});
            if (!WriteData(address, section.bytes.data() + offset, count, fast)) return 1;
            done += count;
            if (progress.sink != nullptr) progress.sink(done, total, progress.context);
        }
    }
    return 0;
}

int LoaderSession::WriteParsed(const std::optional<vexo::titxt::Image>& image, bool fast,
                               const WriteProgress& progress) {
    if (!image) return Settle(LoaderOutcome::kRefused) ? 0 : 1;
    return WriteImage(*image, fast, progress);
}

int LoaderSession::WriteText(const char* text, bool fast) { return WriteParsed(ParseText(text), fast, {}); }

int LoaderSession::WriteFile(const char* path, bool fast, const WriteProgress& progress) {
    return WriteParsed(ParseFile(path), fast, progress);
}

void LoaderSession::LoadPc(std::uint32_t address) {
    Bytes core{kLoadPc};
    AppendAddress(core, address);
    Settle(link.Send(core));
}

const char* LoaderSession::VersionText() {
    const auto version = DataResult({kTxBslVersion}, 4);
    if (!version) {
        std::snprintf(versionText, sizeof versionText, "ERROR");
    } else {
        std::snprintf(versionText, sizeof versionText, "Vendor: %02X, CI: %02X, API: %02X, PI: %02X", (*version)[0],
                      (*version)[1], (*version)[2], (*version)[3]);
    }
    return versionText;
}

std::uint8_t LoaderSession::EraseSegment(std::uint32_t address) {
    Bytes core{kEraseSegment};
    AppendAddress(core, address);
    return MessageResult(core);
}

std::uint8_t LoaderSession::CheckCrc(std::uint32_t address, std::uint32_t length) {
    if (length > 0xFFFF) {
        Settle(LoaderOutcome::kRefused);
        return 0xFF;
    }
    Bytes core{kCrcCheck};
    AppendAddress(core, address);
    core.push_back(static_cast<std::uint8_t>(length));
    core.push_back(static_cast<std::uint8_t>(length >> 8));
    return DataResult(core, 2) ? 0 : 0xFF;
}

int LoaderSession::OpenFileForRead(const char* path) {
    file.reset();
    auto image = ParseFile(path);
    if (!image) return -2;
    file.emplace(std::move(*image));
    return 0;
}

void LoaderSession::OpenImageForRead(const vexo::titxt::Image& image) { file.emplace(image); }

bool LoaderSession::MoreToRead() const { return file && file->HasMore(); }

MemoryBlock LoaderSession::ReadBlock(int maxBytes) {
    if (!file) return MemoryBlock{};
    return ToMemoryBlock(file->Next(ClampBlockSize(maxBytes)));
}

void LoaderSession::CloseRead() { file.reset(); }

MemoryBlock BlankPassword() {
    MemoryBlock password{};
    std::fill_n(password.data, kPasswordBytes, 0xFF);
    password.numberOfBytes = kPasswordBytes;
    password.startAddress = vexo::chip::kPasswordStart;
    return password;
}

MemoryBlock FirstBlockOfText(const char* text, int maxBytes) {
    auto image = ParseText(text);
    if (!image) return MemoryBlock{};
    vexo::titxt::BlockReader reader(std::move(*image));
    return ToMemoryBlock(reader.Next(ClampBlockSize(maxBytes)));
}

}  // namespace vexo::bsl
