// VexoApi: one connection to one Vexo keypad over USB HID.
//
// An object is created unconnected, connected once with InitialiseOvrinUSBDevice
// and then driven with the command methods. Each connected object runs one
// worker thread, the only reader and writer of its device. The command methods
// queue a command for that worker and poll for its answer.
//
// Threads: the constructor, InitialiseOvrinUSBDevice, the destructor and every
// command method run on the caller's thread, and an object's methods must be
// called from one thread at a time. The destructor must not run while another
// thread is inside a method of the same object.
//
// Every method prints its progress lines to standard output (each line ends
// in "\r\n" and is flushed at once), or to the sink that
// vexo_set_output_sink names (vexo.h, the library's C interface).
//
// The library also exports hidapi's C interface under hidapi's own names
// (hid_init, hid_enumerate, hid_open, ...): include <hidapi/hidapi.h> and link
// only this library to use it. Unlike hidapi itself, these may be called from
// any thread, beside any number of VexoApi objects: the calls that touch
// hidapi's process-wide state (init, exit, enumerate, open, the string
// getters, hid_get_device_info, hid_error(NULL)) are serialised with the
// lock that the objects' workers take, and hid_error(NULL) returns a copy of
// the text for the calling thread, valid until that thread's next
// hid_error(NULL). Calls on one handle are not serialised: use a handle from
// one thread at a time, as hidapi asks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The C interface beside the class, with vexo_set_output_sink.
#include "vexo.h"

#if defined(_WIN32) && defined(VEXOAPI_BUILDING)
#define VEXOAPI_EXPORT __declspec(dllexport)
#elif defined(_WIN32)
#define VEXOAPI_EXPORT __declspec(dllimport)
#elif defined(VEXOAPI_BUILDING)
#define VEXOAPI_EXPORT __attribute__((visibility("default")))
#else
#define VEXOAPI_EXPORT
#endif

// The keypad's settings as GetDeviceStatus reports them. The caller owns the
// record; GetDeviceStatus overwrites every field but jack_status.
struct DEVICE_INFO {
    std::uint8_t led_level = 0;
    std::uint8_t jack_status = 0;
    std::uint8_t keypad_table = 0;
    std::uint8_t led_state_jack_in = 0;
    std::uint8_t led_state_jack_out = 0;
    std::uint8_t dim_state_jack_in = 0;
    std::uint8_t dim_state_jack_out = 0;
    std::uint8_t code_table[20] = {};
    std::string version;
    std::string serial_number;
};

class VEXOAPI_EXPORT VexoApi {
public:
    enum RETURN_CODES : std::int32_t {
        SUCCESS = 0,
        NOT_CONNECTED = -2,
        TIMEOUT = -3,
        WRITE_FAILED = -4,
        UNKNOWN_ERROR = -9983,
        NULL_DEVICE_INFO = -9985,
        REPLY_PARSE_FAILED = -9989,
        UNKNOWN_MESSAGE_TYPE = -9995,
        MUTEX_TIMEOUT = -9997,
        INVALID_PARAMETER = -9998,
    };

    // Prints "called constructer\r\n". Touches no device and starts no thread.
    // Throws std::bad_alloc when memory runs out (the only method that throws).
    VexoApi();

    // Prints "Dispose \r\n", stops the worker (waiting at most 1000 ms; a
    // worker that overruns is left to finish on its own and releases the
    // device when it ends), closes the device and frees what is left, printing
    // "Dispose 1\r\n" to "Dispose 5\r\n" as each step applies.
    ~VexoApi();

    VexoApi(const VexoApi&) = delete;
    VexoApi& operator=(const VexoApi&) = delete;
    VexoApi(VexoApi&&) = delete;
    VexoApi& operator=(VexoApi&&) = delete;

    // Opens the first device with the low 16 bits of vid and pid and starts
    // the worker. Returns true when the device was opened. The worker is
    // started either way: while not connected it retries the open about every
    // 100 ms and the object becomes connected by itself, printing each
    // attempt. Call once per object: a later call changes nothing and returns
    // whether the object is connected.
    bool InitialiseOvrinUSBDevice(int vid, int pid);
    // The same for one device: opens the HID device at path (a path that
    // hid_enumerate gives) when it has the low 16 bits of vid and pid, and
    // only that device, also when the worker retries the open. Prints the
    // same lines as InitialiseOvrinUSBDevice. A null path opens nothing.
    bool InitialiseOvrinUSBDeviceAtPath(int vid, int pid, const char* path);

    // Command methods. Each returns 0 on success or a negative RETURN_CODES
    // value, which is also stored for GetErrorCode:
    //   -2 not connected (nothing queued), -3 no answer within timeoutMs,
    //   -4 the worker could not write the command's reports (at once),
    //   -9997 the command queue's lock could not be taken, -9983 anything else.
    // timeoutMs counts 10 ms polls; 0 waits without limit. Only the
    // command's own answer completes it: the status message for
    // GetDeviceStatus and GetJackStatus, the acknowledgement of its own code
    // for every other. Any other answer (another connection's, when several
    // share the keypad, or one that came before the command was sent) is
    // passed over, and the method goes on waiting within timeoutMs.
    // GetLastCause says why a method failed.

    // Reads the settings into *info (all fields but jack_status).
    // -9985 when info is null (checked before the connection).
    std::int32_t GetDeviceStatus(DEVICE_INFO* info, std::int32_t timeoutMs);
    // Reads the jack status (0 to 255) into *jackStatus. The keypad answers
    // command 15 with a status message under type 15, which completes this
    // call with byte 7 of that payload. -9998 when jackStatus is null.
    std::int32_t GetJackStatus(int* jackStatus, std::int32_t timeoutMs);
    std::int32_t SetLedLevel(int level, std::int32_t timeoutMs);
    // jack 1 is the jack-in pair of states, jack 2 the jack-out pair.
    std::int32_t SetLedJackState(int jack, int ledState, int dimState, std::int32_t timeoutMs);
    // table must hold length bytes; -9998 unless length is 20 (or when table
    // is null). The library keeps its own copy of the bytes.
    std::int32_t LoadCodeTable(const char* table, int length, std::int32_t timeoutMs);
    // -9998 when table is above 2.
    std::int32_t SetKeypadTable(int table, std::int32_t timeoutMs);
    // serialNumber is a zero-terminated text; -9998 when it is null or longer
    // than a frame's payload can carry (255 bytes). The keypad may keep fewer
    // characters than it was sent.
    std::int32_t SetSerialNumber(const char* serialNumber, std::int32_t timeoutMs);
    std::int32_t WriteDefaultToFlash(std::int32_t timeoutMs);
    // Queues the reset and returns 0 without waiting; timeoutMs is not used.
    // The device's answer completes no later method.
    std::int32_t ResetToFactoryDefault(std::int32_t timeoutMs);
    // The same reset, waiting for the keypad's acknowledgement within
    // timeoutMs like the other methods.
    std::int32_t ResetToFactoryDefaultConfirmed(std::int32_t timeoutMs);
    // Asks the keypad to restart into its bootstrap loader.
    std::int32_t StartBSL(std::int32_t timeoutMs);

    // Next byte of the byte buffer (0 to 255); -1 when it is empty and the
    // object is connected, -2 when it is empty and not connected; -9997 or
    // -9983 (also stored) on failure. No keypad message fills the buffer; the
    // method stays because the interface defines it.
    std::int32_t RetrieveByteFromBuffer();

    // The last failure recorded by a method or by the worker; a success never
    // clears it. May be called from any thread.
    std::int32_t GetErrorCode();
    // A constant text for code; the caller does not free it.
    const char* GetErrorText(std::int32_t code);
    // The library's connections to one keypad, in every process, take
    // turns: each command waits for its turn (within its own time-out;
    // then it fails with -3 and the cause VEXO_CAUSE_BUSY), and takes only
    // what arrives in its turn as its answer. HoldTurn keeps the turn for a
    // sequence of commands that must not be split, until as many
    // ReleaseTurn calls; 0, -2 (not connected) or -3 (busy). Call both
    // from the thread that runs the commands.
    std::int32_t HoldTurn(std::int32_t timeoutMs);
    void ReleaseTurn();
    // Why the last failed command method failed: a VEXO_CAUSE_ value of
    // vexo.h (vexo_cause_text gives its text); a success does not change
    // it. May be called from any thread.
    std::int32_t GetLastCause();

    struct Connection;  // the state shared with the worker thread

private:
    // Where an object's progress lines go: the class's to standard output or
    // the sink; a C handle's only to a sink that the caller set.
    enum class LineOutput { kStandardOutput, kSetSinkOnly };
    explicit VexoApi(LineOutput lineOutput);
    // The C interface's handle holds a quiet object and reaches its
    // connection.
    friend struct ::vexo_keypad;

    bool Initialise(int vid, int pid, std::optional<std::string> path);

    // Shared with the worker thread, which keeps it alive if it outlives the
    // destructor's 1000 ms wait.
    std::shared_ptr<Connection> connection;
};
