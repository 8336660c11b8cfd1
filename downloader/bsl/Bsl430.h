// The downloader's bootstrap-loader layer: the MSP430 USB bootstrap-loader
// protocol over hidapi, as plain functions with C linkage, called from one
// thread. Every connection opens with BSL_setFamily, BSL_setCom and
// BSL_initialize_BSL; a new BSL_initialize_BSL closes the connection before it.
// The functions are a front over one session of the layer's own
// (LoaderSession.h does the work); an update's run holds a session of its own.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { BSL_MEMORY_BLOCK_BYTES = 10240, BSL_REPLY_BYTES = 260 };

// Bytes at consecutive device addresses from startAddress on.
typedef struct MemoryBlock {
    uint8_t data[BSL_MEMORY_BLOCK_BYTES];
    uint32_t numberOfBytes;
    uint32_t startAddress;
} MemoryBlock;

// The last reply in the loader's serial packet layout: 00 80 LL LH, the
// response code (0x3A data, 0x3B message), then the data. After a CRC check
// the CRC sits in bytes 5 (low) and 6 (high).
typedef struct BSLReplyRecord {
    uint8_t bytes[BSL_REPLY_BYTES];
} BSLReplyRecord;

// Family 3 (the F5xx/F6xx USB parts) and interface 2 (USB HID) are the only
// ones this layer speaks; the calls exist for the connection sequence.
void BSL_setFamily(int family);
void BSL_setCom(int com);
// Opens the loader named by text such as "PID=0x0200,VID=0x2047,DEVICEINDEX=0".
// The index counts the devices of those ids in enumeration order. Returns 1
// when no such device can be opened, 0 when the connection is open.
uint8_t BSL_initialize_BSL(char* connection);
void BSL_close_BSL(void);

// 0 when the loader accepted the 32 bytes of the block.
uint8_t BSL_RX_Password(MemoryBlock password);
// The password of a loader whose flash is blank: 32 bytes of 0xFF.
MemoryBlock BSL_getDefaultPass(void);

// Writes every byte of a TI-TXT text (or file); fast 1 sends data blocks
// without an answer per packet (the CRC check proves the write). Returns 0 on
// success, nonzero when the text cannot be read or the loader refused a block.
// No data block crosses 0x10000. (LoaderSession::WriteImage: the same for an
// image in memory.)
int BSL_RX_TXT(char* text, int fast);
int BSL_RX_TXT_File(char* path, int fast);

// The chip jumps to address; no answer.
void BSL_LoadPC(uint32_t address);
// "ERROR", or "Vendor: 00, CI: 06, API: 05, PI: 34" with the hex digits of
// the version bytes. The text belongs to the layer.
char* BSL_TX_BSL_Version_String(void);
// 0 when the flash segment holding address was erased.
uint8_t BSL_eraseSegment(uint32_t address);
// 0 when the loader answered the CRC of the range (see BSL_get_RX_Buffer).
uint8_t BSL_CRC_Check(uint32_t address, uint32_t length);
BSLReplyRecord BSL_get_RX_Buffer(void);

// The first block of at most maxBytes of a TI-TXT text in memory.
MemoryBlock BSL_readTI_Text(char* text, int maxBytes);
// Reading a TI-TXT file in blocks; one file is open at a time. Open returns
// -2 when the file cannot be opened or is not valid TI-TXT, else 0. The
// blocks are cut as titxt::BlockReader cuts them.
int BSL_openTI_TextForRead(char* path);
int BSL_moreDataToRead_TextFile(void);
MemoryBlock BSL_readTI_TextFile(int maxBytes);
void BSL_closeTI_Text(void);

#ifdef __cplusplus
}
#endif
