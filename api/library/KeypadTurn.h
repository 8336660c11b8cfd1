// The library's connections to one keypad, in every process, take turns:
// one command, or one sequence that must not be split, at a time. A turn
// is a lock on what stands for the device (Linux: an flock on the device
// node that the connection opened; Windows: a lock on a file named after
// the device's path), so that a connection's answer is the keypad's answer to
// its own command. Programs that do not use the library can take the same
// lock (docs/library.md says how); those that do not are out of reach.
#pragma once

#include <cstdint>
#include <string>

namespace vexo {

class KeypadTurn {
public:
    KeypadTurn() = default;
    ~KeypadTurn() { Close(); }
    KeypadTurn(const KeypadTurn&) = delete;
    KeypadTurn& operator=(const KeypadTurn&) = delete;

    // Takes turns on the device at path (hidapi's path of it). Without
    // anything to lock there (it cannot be opened), turns are not taken.
    void Open(const std::string& devicePath);
    void Close();
    // Whether turns are taken.
    bool IsOpen() const { return lock != kNone; }

    // Takes the turn if no other connection holds it; true also when turns
    // are not taken.
    bool TryTake();
    // Gives the taken turn back, from any thread.
    void Give();

private:
    // The file descriptor (Linux) or handle (Windows); kNone for none.
    std::intptr_t lock = kNone;
    static constexpr std::intptr_t kNone = -1;
};

}  // namespace vexo
