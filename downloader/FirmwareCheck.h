// The firmware file, checked before the device is touched.
#pragma once

// True when path names a readable TI-TXT file whose data lies in the
// keypad's flash, outside the locked information segment A; the loader
// layer then keeps the image it checked and writes and verifies that one.
// Otherwise prints why not ("Filename does not exist\r\n" when there is no
// such file) and returns false.
bool CheckFirmwareFile(const char* path);

// True when path names a regular file (it may still be unreadable); prints
// nothing.
bool FirmwareFileExists(const char* path);
