// What the keypad sent back while a command of the library failed: a second
// reader on the keypad's own interface beside the library's (hidraw gives
// every open handle every input report), so that vexo-settings can name the
// cause that the library's return code does not tell (a NAK, an ACK without
// the answer, a bad checksum, a message of an unknown type).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct hid_device_;

namespace vexosettings {

// What one input report of the keypad holds, by the frame codec.
enum class AnswerKind { kNothing, kMessage, kBadChecksum, kAck, kNak };
struct Answer {
    AnswerKind kind = AnswerKind::kNothing;
    std::int32_t type = 0;  // of a message
};
Answer ClassifyReport(const std::vector<std::uint8_t>& report);

// "a NAK: the keypad refused the command" and so on; empty for kNothing.
std::string DescribeAnswer(const Answer& answer);

class AnswerWatch {
public:
    AnswerWatch() = default;
    ~AnswerWatch();
    AnswerWatch(const AnswerWatch&) = delete;
    AnswerWatch& operator=(const AnswerWatch&) = delete;

    // Opens the keypad's interface at path, or, with path empty, the one the
    // library chooses by default; false, and the watch tells nothing, when
    // that fails.
    bool Open(const std::string& path);
    bool IsOpen() const { return device != nullptr; }
    // Forgets what came before the next command.
    void Forget();
    // The first report that came since Forget, waiting at most timeoutMs for
    // one; kNothing when none came.
    Answer FirstAnswer(int timeoutMs);

private:
    hid_device_* device = nullptr;
};

}  // namespace vexosettings
