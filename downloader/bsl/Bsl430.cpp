// The C front of the loader layer. Its calls carry no session, so they all
// speak through the layer's own one (FrontSession): for callers of the C
// interface only. An update's steps use their run's session (LoaderSession.h)
// and never this one.
#include "Bsl430.h"

#include "device/HidPaths.h"
#include "LoaderSession.h"

namespace {

vexo::bsl::LoaderSession& FrontSession() {
    static vexo::bsl::LoaderSession session;
    return session;
}

}  // namespace

extern "C" {

// Kept as the interface defines it: the layer speaks only this one setting.
void BSL_setFamily(int) {}

// Kept as the interface defines it: the layer speaks only this one setting.
void BSL_setCom(int) {}

uint8_t BSL_initialize_BSL(char* connection) {
    const auto address = connection == nullptr ? std::nullopt : vexo::bsl::ParseConnectionText(connection);
    const std::vector<std::string> candidates =
        address ? vexo::KeypadPaths(address->vendorId, address->productId) : std::vector<std::string>();
    return FrontSession().Open(address, candidates);
}

void BSL_close_BSL(void) { FrontSession().Close(); }

uint8_t BSL_RX_Password(MemoryBlock password) { return FrontSession().SendPassword(password); }

MemoryBlock BSL_getDefaultPass(void) { return vexo::bsl::BlankPassword(); }

int BSL_RX_TXT(char* text, int fast) { return FrontSession().WriteText(text, fast == 1); }

int BSL_RX_TXT_File(char* path, int fast) { return FrontSession().WriteFile(path, fast == 1); }

void BSL_LoadPC(uint32_t address) { FrontSession().LoadPc(address); }

// The text belongs to the front's session.
char* BSL_TX_BSL_Version_String(void) { return const_cast<char*>(FrontSession().VersionText()); }

uint8_t BSL_eraseSegment(uint32_t address) { return FrontSession().EraseSegment(address); }

uint8_t BSL_CRC_Check(uint32_t address, uint32_t length) { return FrontSession().CheckCrc(address, length); }

BSLReplyRecord BSL_get_RX_Buffer(void) { return FrontSession().LastReply(); }

MemoryBlock BSL_readTI_Text(char* text, int maxBytes) { return vexo::bsl::FirstBlockOfText(text, maxBytes); }

int BSL_openTI_TextForRead(char* path) { return FrontSession().OpenFileForRead(path); }

int BSL_moreDataToRead_TextFile(void) { return FrontSession().MoreToRead() ? 1 : 0; }

MemoryBlock BSL_readTI_TextFile(int maxBytes) { return FrontSession().ReadBlock(maxBytes); }

void BSL_closeTI_Text(void) { FrontSession().CloseRead(); }

}  // extern "C"

vexo::bsl::LoaderResult vexo::bsl::LastLoaderResult() { return FrontSession().LastResult(); }
