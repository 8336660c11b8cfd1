// When hidapi's hid_exit may run: hid_exit frees what open devices still use
// (on Windows, the HID system library), so while any device is open it is
// put off until the last one closes. The caller serialises the calls.
#pragma once

#include <cstddef>

namespace vexo {

class HidapiLifetime {
public:
    void Initialised() { exitPutOff = false; }
    void Opened() { ++openDevices; }
    // Whether hidapi's hid_exit is to run now.
    bool ExitAsked() {
        exitPutOff = openDevices > 0;
        return !exitPutOff;
    }
    // Whether hidapi's hid_exit, put off before, is to run now.
    bool Closed() {
        if (--openDevices > 0 || !exitPutOff) return false;
        exitPutOff = false;
        return true;
    }

private:
    std::size_t openDevices = 0;
    bool exitPutOff = false;
};

}  // namespace vexo
