// The library against the virtual keypad, in process.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/Environment.h"
#include "support/StdoutCapture.h"
#include "support/TestFiles.h"
#include "VexoApi.h"
#include "sim/VexoSim.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Runs VexoApi in process against simulated keypads and compares what each side saw: return codes
// and printed lines from the library, the report log and settings from the keypad. The fixture
// creates a keypad on a state file and names it in an environment variable, so a connection made
// afterwards finds that keypad. A test then arranges settings, faults or plugging, connects, calls
// and compares. The library's worker thread runs beside the test, so effects that no call waits
// for are polled for or slept on within a bound. The report log keeps growing until a test clears
// it, so expected counts depend on the calls made before.
constexpr int kVid = 0x2047;
constexpr int kPid = 0x09BF;
constexpr std::int32_t kTimeout = 3000;

// A keypad of its own for each test, named by the simulator's variable.
class KeypadTest : public testing::Test {
protected:
    // The state file lies inside the temporary folder, so the folder has to exist first. The
    // variable is set here, before a test body can make its first connection.
    KeypadTest() : device(vexosim::Device::Create(folder.File("keypad.state"))) {
        vexotest::SetEnvironment(vexosim::kStateVariable, device.path());
    }

    // A failed connect is reported but the object is still returned, because gtest's ASSERT macros
    // cannot be used in a function that returns a value. The object lives on the heap so that a
    // test can destroy it with reset() at a moment of its choosing.
    std::unique_ptr<VexoApi> Connected() {
        auto api = std::make_unique<VexoApi>();
        EXPECT_TRUE(api->InitialiseOvrinUSBDevice(kVid, kPid));
        return api;
    }

    // Waits (boundedly) until the keypad has taken count output reports.
    bool WaitForReports(std::size_t count) {
        // The pause sits in the loop's step, so a log that is already long enough returns at once.
        // The count is of reports since the log was last cleared, not of commands: a long frame
        // adds several.
        for (auto end = Clock::now() + 5s; Clock::now() < end; std::this_thread::sleep_for(5ms))
            if (device.report_log().size() >= count) return true;
        // Running out of time is left to the caller to judge; the tests wrap the call in an
        // expectation.
        return false;
    }

    // Members are constructed in this order and destroyed in reverse. The folder must stay ahead
    // of the device, which takes its path from it and has to be gone before the folder is.
    vexotest::TempFolder folder;
    vexosim::Device device;
};

// The four jack fields get the distinct values 1 to 4, so a swapped pair shows up in a comparison.
// The code table runs upwards from 0x30 to 0x43, which exposes shifted or reordered entries too.
vexosim::Settings SomeSettings() {
    vexosim::Settings s;
    s.led_level = 7;
    s.led_state_jack_in = 1;
    s.led_state_jack_out = 2;
    s.dim_state_jack_in = 3;
    s.dim_state_jack_out = 4;
    s.jack_status = 1;
    s.keypad_table = 2;
    for (int i = 0; i < 20; ++i) s.code_table[i] = static_cast<std::uint8_t>(0x30 + i);
    s.serial_number = "SN-0042";
    return s;
}

// Removes every occurrence of each given line and leaves the rest in order. The search starts
// again from the front after each removal. An entry must not be empty: find would return 0 and
// erase would remove nothing, so the loop would not end.
std::string WithoutLines(std::string text, const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        for (std::size_t at; (at = text.find(line)) != std::string::npos;) text.erase(at, line.size());
    return text;
}

// Needs no keypad: a fresh object starts with error code 0, and the texts depend on the code
// passed in, not on a recorded error. Codes -2 and -3 get the same fallback as the arbitrary
// 12345.
TEST(ErrorTextTest, GivesTheFixedTexts) {
    VexoApi api;
    EXPECT_EQ(api.GetErrorCode(), 0);
    EXPECT_STREQ(api.GetErrorText(0), "Success");
    EXPECT_STREQ(api.GetErrorText(-9983), "Unknown Error");
    for (std::int32_t code : {-2, -3, 12345}) EXPECT_STREQ(api.GetErrorText(code), "No descriptive text avalable");
}

TEST_F(KeypadTest, ConnectPrintsItsLinesInOrder) {
    vexotest::StdoutCapture capture;
    {
        // The inner block makes the destructor run before the capture is finished, so its lines
        // belong to the expected text.
        VexoApi api;
        EXPECT_TRUE(api.InitialiseOvrinUSBDevice(kVid, kPid));
        DEVICE_INFO info;
        EXPECT_EQ(api.GetDeviceStatus(&info, kTimeout), 0);
    }
    // The ids are printed in decimal: 0x2047 is 8263 and 0x09BF is 2495. The two id lines differ
    // in the blank before the line end, so they must not be merged or trimmed.
    const std::string expected =
        "called constructer\r\n"
        "vid 8263 pid 2495\r\n"
        "vid 8263 pid 2495 \r\n"
        "manufacture Vexo\r\n"
        "product Vexo Keypad\r\n"
        "Connected\r\n"
        "Dispose \r\n"
        "Dispose 1\r\n"
        "Dispose 2\r\n"
        "Dispose 3\r\n"
        "Dispose 4\r\n";
    EXPECT_EQ(capture.Finish(), expected);
}

TEST_F(KeypadTest, ASecondConnectChangesNothing) {
    auto api = Connected();
    // Capturing starts after the first connect has printed, so an empty result means that the
    // second call neither tried another open nor reported one.
    vexotest::StdoutCapture capture;
    EXPECT_TRUE(api->InitialiseOvrinUSBDevice(kVid, kPid));
    EXPECT_EQ(capture.Finish(), "");
    DEVICE_INFO info;
    EXPECT_EQ(api->GetDeviceStatus(&info, kTimeout), 0);
}

TEST_F(KeypadTest, OnlyTheLow16BitsSelectTheDevice) {
    vexotest::StdoutCapture capture;
    {
        VexoApi api;
        EXPECT_TRUE(api.InitialiseOvrinUSBDevice(kVid + 0x10000, kPid + 0x10000));
    }
    // The lines show the full values although the low 16 bits choose the device: 8263 + 65536 is
    // 73799 and 2495 + 65536 is 68031. The id lines must start right behind the constructor's
    // line, at position 20.
    EXPECT_EQ(capture.Finish().find("vid 73799 pid 68031\r\nvid 73799 pid 68031 \r\n"),
              std::string("called constructer\r\n").size());
}

TEST_F(KeypadTest, AbsentDeviceIsConnectedLaterByTheWorker) {
    // Unplugged before the first attempt, so that InitialiseOvrinUSBDevice itself fails and the
    // later connection can come from nobody but the worker.
    device.Unplug();
    vexotest::StdoutCapture capture;
    VexoApi api;
    EXPECT_FALSE(api.InitialiseOvrinUSBDevice(kVid, kPid));
    const std::string lines = capture.Finish();
    // Just the head of the output is compared, because the worker may already have added lines of
    // its own retries. The expected text is 92 characters long and so fits into the first 100.
    EXPECT_EQ(lines.substr(0, 100).find("called constructer\r\nvid 8263 pid 2495\r\nvid 8263 pid 2495 \r\n"
                                        "manufacture none\r\nNot connected\r\n"),
              0u);
    DEVICE_INFO info;
    EXPECT_EQ(api.GetDeviceStatus(&info, kTimeout), VexoApi::NOT_CONNECTED);
    EXPECT_EQ(api.RetrieveByteFromBuffer(), VexoApi::NOT_CONNECTED);

    device.Plug();
    std::int32_t result = VexoApi::NOT_CONNECTED;
    // Repeats while the answer is NOT_CONNECTED. Any other result, a time-out included, ends the
    // loop and is judged by the expectation below it.
    for (auto end = Clock::now() + 5s; result == VexoApi::NOT_CONNECTED && Clock::now() < end;
         std::this_thread::sleep_for(20ms))
        result = api.GetDeviceStatus(&info, kTimeout);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(info.version, "1.0");
    // With a connection, an empty buffer gives -1; without one, the same call gave NOT_CONNECTED
    // above. The error code still holds the earlier failure, because a success does not clear it.
    EXPECT_EQ(api.RetrieveByteFromBuffer(), -1);
    EXPECT_EQ(api.GetErrorCode(), VexoApi::NOT_CONNECTED);
}

TEST_F(KeypadTest, DestructorLinesFollowWhatTheObjectDid) {
    struct Case {
        bool initialise, present;
        const char* lines;
    };
    // "Dispose 1" appears once InitialiseOvrinUSBDevice has been called, even if it failed.
    // "Dispose 4" is absent from both cases, as neither object got a connection. The case without
    // a keypad has to stay last, since nothing plugs the device in again.
    for (const Case& c : {Case{false, true, "Dispose \r\nDispose 2\r\nDispose 3\r\n"},
                          Case{true, false, "Dispose \r\nDispose 1\r\nDispose 2\r\nDispose 3\r\n"}}) {
        if (!c.present) device.Unplug();
        auto api = std::make_unique<VexoApi>();
        if (c.initialise) api->InitialiseOvrinUSBDevice(kVid, kPid);
        // Starts after construction and connecting, so that the destructor's lines are what is
        // compared.
        vexotest::StdoutCapture capture;
        api.reset();
        // A worker that retries the open may print an attempt while it stops.
        EXPECT_EQ(WithoutLines(capture.Finish(), {"vid 8263 pid 2495 \r\n", "manufacture none\r\n"}), c.lines);
    }
}

TEST_F(KeypadTest, DestroyingAnIdleConnectionIsQuick) {
    auto api = Connected();
    DEVICE_INFO info;
    // A completed request leaves no command waiting, so the time measured is that of stopping an
    // idle worker.
    ASSERT_EQ(api->GetDeviceStatus(&info, kTimeout), 0);
    const auto start = Clock::now();
    api.reset();
    EXPECT_LT(Clock::now() - start, 1000ms);
}

// Destroyed while commands wait in its queue: the object stops within its
// bound and nothing of that queue reaches the keypad afterwards, so the next
// object gets the keypad's answers to its own commands only.
TEST_F(KeypadTest, ADestroyedObjectSendsNothingMore) {
    device.StoreSettings(SomeSettings());
    auto api = Connected();
    // 40 commands of 50 ms take 2000 ms, more than the 1500 ms allowed below. Fewer than 30 would
    // let a destructor that drains the whole queue pass the time check.
    constexpr int kQueued = 40;  // 50 ms each: longer than the destructor's bound
    for (int i = 0; i < kQueued; ++i) ASSERT_EQ(api->ResetToFactoryDefault(kTimeout), 0);
    // Waits until the worker has begun on the queue; otherwise the object might be destroyed
    // before it had sent anything, and the case of a half-sent queue would not be tested.
    ASSERT_TRUE(WaitForReports(1));
    vexotest::StdoutCapture capture;
    const auto start = Clock::now();
    api.reset();
    EXPECT_LT(Clock::now() - start, 1500ms);
    capture.Finish();
    // Read after the destructor has returned, so it is the final count for the first object. Any
    // report that straggles in later breaks the exact count at the end of the test.
    const std::size_t sentByThen = device.report_log().size();
    EXPECT_LT(sentByThen, static_cast<std::size_t>(kQueued));

    auto next = Connected();
    DEVICE_INFO info;
    ASSERT_EQ(next->GetDeviceStatus(&info, kTimeout), 0);
    // The expected values are taken from the keypad and not from SomeSettings(), because the
    // resets that did get through have changed them.
    const vexosim::Settings held = device.working_settings();
    EXPECT_EQ(info.led_level, held.led_level);
    EXPECT_EQ(info.keypad_table, held.keypad_table);
    EXPECT_EQ(0, std::memcmp(info.code_table, held.code_table, 20));
    EXPECT_EQ(info.serial_number, held.serial_number);
    EXPECT_EQ(info.version, "1.0");
    EXPECT_EQ(device.report_log().size(), sentByThen + 1);  // the status request alone
}

// The cycle under way when the destructor asks the worker to stop ends with
// its read, so even an object destroyed at once holds an incoming record.
TEST_F(KeypadTest, DestroyingRightAfterConnectingPrintsEveryLine) {
    auto api = Connected();
    vexotest::StdoutCapture capture;
    api.reset();
    EXPECT_EQ(capture.Finish(), "Dispose \r\nDispose 1\r\nDispose 2\r\nDispose 3\r\nDispose 4\r\n");
}

TEST_F(KeypadTest, SettersChangeTheKeypadAndStatusReadsThemBack) {
    auto api = Connected();
    const vexosim::Settings wanted = SomeSettings();
    char table[20];
    for (int i = 0; i < 20; ++i) table[i] = static_cast<char>(wanted.code_table[i]);
    EXPECT_EQ(api->SetLedLevel(wanted.led_level, kTimeout), 0);
    EXPECT_EQ(api->SetLedJackState(1, wanted.led_state_jack_in, wanted.dim_state_jack_in, kTimeout), 0);
    EXPECT_EQ(api->SetLedJackState(2, wanted.led_state_jack_out, wanted.dim_state_jack_out, kTimeout), 0);
    EXPECT_EQ(api->LoadCodeTable(table, 20, kTimeout), 0);
    EXPECT_EQ(api->SetKeypadTable(wanted.keypad_table, kTimeout), 0);
    EXPECT_EQ(api->SetSerialNumber(wanted.serial_number.c_str(), kTimeout), 0);

    vexosim::Settings held = device.working_settings();
    // The library has no setter for the jack status, so the wanted value is filled in before the
    // records are compared as a whole.
    held.jack_status = wanted.jack_status;
    EXPECT_EQ(held, wanted);
    // The setters change the working settings alone; the stored ones follow with
    // WriteDefaultToFlash. This check must come before that call.
    EXPECT_NE(device.stored_settings(), wanted);
    EXPECT_EQ(api->WriteDefaultToFlash(kTimeout), 0);
    vexosim::Settings stored = device.stored_settings();
    stored.jack_status = wanted.jack_status;
    EXPECT_EQ(stored, wanted);

    DEVICE_INFO info;
    // Markers for what a status read touches: the version must be replaced, while jack_status must
    // still be 0x99 afterwards, because GetDeviceStatus does not fill it in. GetJackStatus is the
    // call that delivers it.
    info.jack_status = 0x99;
    info.version = "old";
    EXPECT_EQ(api->GetDeviceStatus(&info, kTimeout), 0);
    EXPECT_EQ(info.led_level, wanted.led_level);
    EXPECT_EQ(info.led_state_jack_in, wanted.led_state_jack_in);
    EXPECT_EQ(info.led_state_jack_out, wanted.led_state_jack_out);
    EXPECT_EQ(info.dim_state_jack_in, wanted.dim_state_jack_in);
    EXPECT_EQ(info.dim_state_jack_out, wanted.dim_state_jack_out);
    EXPECT_EQ(info.keypad_table, wanted.keypad_table);
    EXPECT_EQ(0, std::memcmp(info.code_table, wanted.code_table, 20));
    EXPECT_EQ(info.version, "1.0");
    EXPECT_EQ(info.serial_number, wanted.serial_number);
    EXPECT_EQ(info.jack_status, 0x99);
}

TEST_F(KeypadTest, JackStatusComesFromTheKeypad) {
    vexosim::Settings settings = device.working_settings();
    // Set on the simulated keypad directly, as no library call can change it.
    settings.jack_status = 1;
    device.SetWorkingSettings(settings);
    auto api = Connected();
    int jack = -1;
    EXPECT_EQ(api->GetJackStatus(&jack, kTimeout), 0);
    EXPECT_EQ(jack, 1);
}

// A record read from the keypad and written back field by field sends what
// the keypad reported.
TEST_F(KeypadTest, AStatusRecordWrittenBackRestoresTheSettings) {
    device.StoreSettings(SomeSettings());
    auto api = Connected();
    DEVICE_INFO saved;
    ASSERT_EQ(api->GetDeviceStatus(&saved, kTimeout), 0);
    // Moves the keypad away from the saved record. Without this step the writes below would repeat
    // what the keypad already holds, and a setter that did nothing would pass.
    device.SetWorkingSettings(vexosim::FactorySettings());

    EXPECT_EQ(api->SetLedJackState(1, saved.led_state_jack_in, saved.dim_state_jack_in, kTimeout), 0);
    EXPECT_EQ(api->SetLedJackState(2, saved.led_state_jack_out, saved.dim_state_jack_out, kTimeout), 0);
    EXPECT_EQ(api->SetLedLevel(saved.led_level, kTimeout), 0);
    EXPECT_EQ(api->LoadCodeTable(reinterpret_cast<const char*>(saved.code_table), 20, kTimeout), 0);
    EXPECT_EQ(api->SetKeypadTable(saved.keypad_table, kTimeout), 0);
    EXPECT_EQ(api->SetSerialNumber(saved.serial_number.c_str(), kTimeout), 0);
    vexosim::Settings held = device.working_settings();
    held.jack_status = SomeSettings().jack_status;
    EXPECT_EQ(held, SomeSettings());
}

TEST_F(KeypadTest, ResetToFactoryDefaultDoesNotWaitAndLeavesItsAnswer) {
    device.StoreSettings(SomeSettings());
    // With this fault the reset gets no answer, and a time-out of 0 means waiting without limit in
    // the calls that do wait. If ResetToFactoryDefault waited, the first call below would not
    // return.
    device.AddFault({vexosim::Fault::NoAnswer, 10, -1});
    auto api = Connected();
    const auto start = Clock::now();
    EXPECT_EQ(api->ResetToFactoryDefault(0), 0);
    EXPECT_LT(Clock::now() - start, 500ms);
    device.ClearFaults();
    EXPECT_EQ(api->ResetToFactoryDefault(kTimeout), 0);
    // Both resets count, the unanswered one as well, since the keypad logs a report whether or not
    // it answers.
    ASSERT_TRUE(WaitForReports(2));
    std::this_thread::sleep_for(500ms);  // the answer arrives with no method waiting
    vexosim::Settings stored = device.stored_settings();
    EXPECT_EQ(stored.serial_number, vexosim::FactorySettings().serial_number);
    vexotest::StdoutCapture capture;
    api.reset();
    // "Dispose 5" is the trace of an answer that no method picked up. Tests whose calls take their
    // answers end at "Dispose 4".
    EXPECT_NE(capture.Finish().find("Dispose 4\r\nDispose 5\r\n"), std::string::npos);
}

TEST_F(KeypadTest, NothingIsQueuedWhenNotConnected) {
    device.Unplug();
    VexoApi api;
    api.InitialiseOvrinUSBDevice(kVid, kPid);
    DEVICE_INFO info;
    info.version = "kept";
    int jack = 0;
    const char table[20] = {};
    struct Case {
        const char* name;
        std::int32_t result;
    };
    // The calls run in the order listed while the list is being built, before the first
    // comparison. Two of them pass arguments that are out of range, a table of 19 and keypad table
    // 3, and still give NOT_CONNECTED: the connection is checked before those arguments.
    for (const Case& c : {
             Case{"GetDeviceStatus", api.GetDeviceStatus(&info, kTimeout)},
             Case{"GetJackStatus", api.GetJackStatus(&jack, kTimeout)},
             Case{"SetLedLevel", api.SetLedLevel(1, kTimeout)},
             Case{"SetLedJackState", api.SetLedJackState(1, 1, 1, kTimeout)},
             Case{"LoadCodeTable19", api.LoadCodeTable(table, 19, kTimeout)},
             Case{"SetKeypadTable3", api.SetKeypadTable(3, kTimeout)},
             Case{"SetSerialNumber", api.SetSerialNumber("x", kTimeout)},
             Case{"WriteDefaultToFlash", api.WriteDefaultToFlash(kTimeout)},
             Case{"ResetToFactoryDefault", api.ResetToFactoryDefault(kTimeout)},
             Case{"StartBSL", api.StartBSL(kTimeout)},
         })
        EXPECT_EQ(c.result, VexoApi::NOT_CONNECTED) << c.name;
    EXPECT_EQ(info.version, "kept");
    // The null record is the exception to that order: it is refused as such even without a
    // connection.
    EXPECT_EQ(api.GetDeviceStatus(nullptr, kTimeout), VexoApi::NULL_DEVICE_INFO);
    EXPECT_EQ(api.GetErrorCode(), VexoApi::NULL_DEVICE_INFO);
    EXPECT_TRUE(device.report_log().empty());
}

TEST_F(KeypadTest, OutOfRangeArgumentsAreRefusedUnsent) {
    auto api = Connected();
    // One entry more than the library accepts, so that the call with length 21 names memory that
    // really exists.
    const char table[21] = {};
    const std::string longSerial(256, 'S');
    EXPECT_EQ(api->GetDeviceStatus(nullptr, kTimeout), VexoApi::NULL_DEVICE_INFO);
    // The length must be exactly 20: one less and one more are both refused.
    EXPECT_EQ(api->LoadCodeTable(table, 19, kTimeout), VexoApi::INVALID_PARAMETER);
    EXPECT_EQ(api->LoadCodeTable(table, 21, kTimeout), VexoApi::INVALID_PARAMETER);
    EXPECT_EQ(api->SetKeypadTable(3, kTimeout), VexoApi::INVALID_PARAMETER);
    EXPECT_EQ(api->SetSerialNumber(longSerial.c_str(), kTimeout), VexoApi::INVALID_PARAMETER);
    EXPECT_EQ(api->LoadCodeTable(nullptr, 20, kTimeout), VexoApi::INVALID_PARAMETER);
    EXPECT_EQ(api->SetSerialNumber(nullptr, kTimeout), VexoApi::INVALID_PARAMETER);
    EXPECT_EQ(api->GetJackStatus(nullptr, kTimeout), VexoApi::INVALID_PARAMETER);
    EXPECT_EQ(api->GetErrorCode(), VexoApi::INVALID_PARAMETER);
    // An empty log shows that the refusals sent nothing, and it makes the next two calls entries 0
    // and 1 of the log read below.
    EXPECT_TRUE(device.report_log().empty());

    EXPECT_EQ(api->SetKeypadTable(2, kTimeout), 0);
    // -1 passes the range check that refuses 3 and travels as the single byte 0xFF, which the
    // keypad then holds as 255.
    EXPECT_EQ(api->SetKeypadTable(-1, kTimeout), 0);
    const auto log = device.report_log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1][7], 0xFF);
    EXPECT_EQ(device.working_settings().keypad_table, 0xFF);
    EXPECT_EQ(api->GetErrorCode(), VexoApi::INVALID_PARAMETER);  // successes never clear it
}

TEST_F(KeypadTest, LongFramesTravelInSeveralReports) {
    struct Case {
        std::size_t serialLength;
        std::vector<std::size_t> frameBytesPerReport;
    };
    auto api = Connected();
    // A report carries 62 frame bytes behind its first two, and the frame is 7 bytes longer than
    // the serial number. So 55 characters make 62 bytes and just fill one report, 56 make 63 and
    // spill one byte into a second, and 118 make 125, sent as 62, 62 and 1.
    for (const Case& c : {Case{55, {62}}, Case{56, {62, 1}}, Case{118, {62, 62, 1}}}) {
        // Lets the log of each case start at index 0.
        device.ClearReportLog();
        const std::string serial(c.serialLength, 'N');
        EXPECT_EQ(api->SetSerialNumber(serial.c_str(), kTimeout), 0) << c.serialLength;
        const auto log = device.report_log();
        ASSERT_EQ(log.size(), c.frameBytesPerReport.size()) << c.serialLength;
        for (std::size_t i = 0; i < log.size(); ++i) {
            ASSERT_EQ(log[i].size(), 64u);
            EXPECT_EQ(log[i][0], 0x3F);
            EXPECT_EQ(log[i][1], 0x40);
            // The tail behind the frame bytes must be zero. A full report has 2 + 62 = 64 bytes in
            // use and no tail; one carrying a single frame byte uses 3, so bytes 3 to 63 are
            // checked.
            const std::size_t used = 2 + c.frameBytesPerReport[i];
            for (std::size_t b = used; b < 64; ++b) EXPECT_EQ(log[i][b], 0) << "report " << i << " byte " << b;
        }
    }
}

TEST_F(KeypadTest, AnswersThatCompleteNothingEndInTheTimeout) {
    struct Case {
        vexosim::Fault fault;
        std::int32_t lastError;  // what the worker records, seen once the method's -3 is past
    };
    for (const Case& c :
         {Case{vexosim::Fault::NoAnswer, VexoApi::TIMEOUT}, Case{vexosim::Fault::BadChecksum, VexoApi::TIMEOUT},
          Case{vexosim::Fault::AckInstead, VexoApi::TIMEOUT}, Case{vexosim::Fault::NakInstead, VexoApi::TIMEOUT},
          Case{vexosim::Fault::UnknownType, VexoApi::UNKNOWN_MESSAGE_TYPE},
          Case{vexosim::Fault::LongVersion, VexoApi::REPLY_PARSE_FAILED}}) {
        device.ClearFaults();
        // The fault applies once, so the second status call of the same pass gets a real answer.
        device.AddFault({c.fault, 1, 1});
        // A new object for each pass starts with no recorded error and without an answer left over
        // from the pass before.
        auto api = Connected();
        DEVICE_INFO info;
        info.version = "kept";
        // A short wait returns before the answer arrives, so what the worker
        // makes of it shows afterwards.
        EXPECT_EQ(api->GetDeviceStatus(&info, 10), VexoApi::TIMEOUT);
        // Leaves time for the keypad's answer to arrive and for the worker to deal with it.
        // Checked at once, the error code would be the TIMEOUT of the call in every case.
        std::this_thread::sleep_for(600ms);
        EXPECT_EQ(api->GetErrorCode(), c.lastError) << static_cast<int>(c.fault);
        // A call that timed out must not touch the caller's record, even when an answer turns up
        // later.
        EXPECT_EQ(info.version, "kept");
        // The fault has run out: the next call is answered.
        EXPECT_EQ(api->GetDeviceStatus(&info, kTimeout), 0);
    }
}

// The worker could not write the command: the method says so at once.
TEST_F(KeypadTest, AFailedWriteEndsTheCommandWithWriteFailed) {
    // Limited to one write, so the last call shows that the same connection goes on working after
    // the failure.
    device.AddFault({vexosim::Fault::FailWrite, 1, 1});
    auto api = Connected();
    DEVICE_INFO info;
    const auto start = Clock::now();
    EXPECT_EQ(api->GetDeviceStatus(&info, kTimeout), VexoApi::WRITE_FAILED);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kTimeout)) << "not its time-out";
    EXPECT_EQ(api->GetErrorCode(), VexoApi::WRITE_FAILED);
    EXPECT_EQ(api->GetDeviceStatus(&info, kTimeout), 0) << "the next command goes out";
}

TEST_F(KeypadTest, TimeOutsCountThePolls) {
    device.AddFault({vexosim::Fault::NoAnswer, 0, -1});
    auto api = Connected();
    struct Case {
        std::int32_t timeout;
        std::chrono::milliseconds atLeast;
    };
    // The lower limit is what the time-out promises, and the 2 s on top are slack for a busy
    // machine. A negative time-out is not endless: -5 still waits at least 10 ms and then gives
    // up, whereas 0 waits for the answer.
    for (const Case& c : {Case{30, 30ms}, Case{-5, 10ms}, Case{300, 300ms}}) {
        const auto start = Clock::now();
        EXPECT_EQ(api->SetLedLevel(1, c.timeout), VexoApi::TIMEOUT);
        EXPECT_GE(Clock::now() - start, c.atLeast);
        EXPECT_LT(Clock::now() - start, c.atLeast + 2s);
    }
}

TEST_F(KeypadTest, ZeroTimeOutWaitsForTheAnswer) {
    device.SetProfile(vexosim::Profile::Realistic);
    auto api = Connected();
    EXPECT_EQ(api->WriteDefaultToFlash(0), 0);
}

// Answers are not matched to commands: a status answer that arrives after its
// caller gave up completes the next call, which the keypad never answers.
// A late answer is another command's: it completes no later call, and a
// later call of the same command waits for its own.
TEST_F(KeypadTest, ALateAnswerCompletesNoLaterCall) {
    auto api = Connected();
    DEVICE_INFO info;
    EXPECT_EQ(api->GetDeviceStatus(&info, 10), VexoApi::TIMEOUT);
    device.AddFault({vexosim::Fault::NoAnswer, 2, -1});
    device.AddFault({vexosim::Fault::NoAnswer, 1, -1});
    EXPECT_EQ(api->SetLedLevel(9, 500), VexoApi::TIMEOUT);
    EXPECT_EQ(api->GetDeviceStatus(&info, 500), VexoApi::TIMEOUT);
    EXPECT_EQ(api->GetLastCause(), VEXO_CAUSE_NO_ANSWER);
}

TEST_F(KeypadTest, UnpluggedConnectionFailsItsWritesAndRecordsTheFailedReads) {
    auto api = Connected();
    DEVICE_INFO info;
    ASSERT_EQ(api->GetDeviceStatus(&info, kTimeout), 0);
    device.Unplug();
    // The command's report cannot be written to the handle of the gone device.
    EXPECT_EQ(api->GetDeviceStatus(&info, 300), VexoApi::WRITE_FAILED);
    // Gives the worker time to read from the lost handle. Its failed read then replaces
    // WRITE_FAILED with UNKNOWN_ERROR as the last error.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(api->GetErrorCode(), VexoApi::UNKNOWN_ERROR);
    device.Plug();  // the connection is not reopened
    EXPECT_EQ(api->GetDeviceStatus(&info, 300), VexoApi::WRITE_FAILED);
    // The result is -1 and not NOT_CONNECTED: the object still counts as connected after its
    // keypad has gone, which is why the worker does not try to open it again.
    EXPECT_EQ(api->RetrieveByteFromBuffer(), -1);
}

TEST_F(KeypadTest, StartBslSendsTheKeypadIntoItsLoader) {
    auto api = Connected();
    EXPECT_EQ(api->StartBSL(kTimeout), 0);
    api.reset();
    // The keypad changes its ids some time after it has accepted the command, so the change is
    // polled for. If the 5 s run out, the expectations below fail.
    for (auto end = Clock::now() + 5s;
         device.enumerated_product_id() != vexosim::kLoaderProductId && Clock::now() < end;)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(device.enumerated_product_id(), vexosim::kLoaderProductId);
    EXPECT_EQ(device.mode(), vexosim::Mode::RomLoader);
}

// Another program's idle connection reads every report too, the ack
// included; the keypad leaves a while after its ack went to the host, not
// as soon as one connection has read it, as over hidraw.
TEST_F(KeypadTest, StartBslBesideAnIdleConnectionIsAcknowledged) {
    auto idle = Connected();
    auto api = Connected();
    EXPECT_EQ(api->StartBSL(kTimeout), 0);
    api.reset();
    idle.reset();
    for (auto end = Clock::now() + 5s;
         device.enumerated_product_id() != vexosim::kLoaderProductId && Clock::now() < end;)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(device.mode(), vexosim::Mode::RomLoader);
}

TEST_F(KeypadTest, MissingDeviceTextsReadUnableToFind) {
    // The texts are for display only: a keypad that cannot supply them is still connected, with a
    // substitute printed for each.
    device.AddFault({vexosim::Fault::NoStrings, 0, 1});
    vexotest::StdoutCapture capture;
    {
        VexoApi api;
        EXPECT_TRUE(api.InitialiseOvrinUSBDevice(kVid, kPid));
    }
    EXPECT_NE(capture.Finish().find("manufacture Unable To Find\r\nproduct Unable To Find\r\nConnected\r\n"),
              std::string::npos);
}

// Every command of the library, on a keypad with one interface and on
// composite keypads whose keyboard comes before or after the vendor one.
struct LibraryCommand {
    const char* name;
    // A plain function pointer, so the lambdas in the table must not capture anything. They can
    // use kTimeout because it is a constant of the namespace.
    std::int32_t (*run)(VexoApi& api);
};

// Each entry must succeed and fit into one report, because the test below counts one report for
// each command; "SN-1" makes a frame of 4 + 7 = 11 bytes. StartBSL has to stay last: it moves the
// keypad to other ids, and an entry behind it would no longer find the device.
const LibraryCommand kLibraryCommands[] = {
    {"GetDeviceStatus",
     [](VexoApi& api) {
         DEVICE_INFO info;
         return api.GetDeviceStatus(&info, kTimeout);
     }},
    {"GetJackStatus",
     [](VexoApi& api) {
         int jack = -1;
         return api.GetJackStatus(&jack, kTimeout);
     }},
    {"SetLedLevel", [](VexoApi& api) { return api.SetLedLevel(7, kTimeout); }},
    {"SetLedJackState", [](VexoApi& api) { return api.SetLedJackState(1, 2, 3, kTimeout); }},
    {"LoadCodeTable",
     [](VexoApi& api) {
         const char table[20] = {};
         return api.LoadCodeTable(table, 20, kTimeout);
     }},
    {"SetKeypadTable", [](VexoApi& api) { return api.SetKeypadTable(2, kTimeout); }},
    {"SetSerialNumber", [](VexoApi& api) { return api.SetSerialNumber("SN-1", kTimeout); }},
    {"WriteDefaultToFlash", [](VexoApi& api) { return api.WriteDefaultToFlash(kTimeout); }},
    {"ResetToFactoryDefault", [](VexoApi& api) { return api.ResetToFactoryDefault(kTimeout); }},
    {"StartBSL", [](VexoApi& api) { return api.StartBSL(kTimeout); }},
};

// KeypadTest is already a gtest fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class Interfaces : public KeypadTest, public testing::WithParamInterface<vexosim::InterfaceLayout> {};

TEST_P(Interfaces, EveryCommandReachesTheKeypad) {
    device.SetInterfaceLayout(GetParam());
    std::size_t sent = 0;
    for (const LibraryCommand& command : kLibraryCommands) {
        SCOPED_TRACE(command.name);
        vexotest::StdoutCapture capture;
        {
            // Every command gets a connection of its own, while the keypad and its log last for
            // the whole test. That is why the count of sent reports is kept outside the loop.
            VexoApi api;
            ASSERT_TRUE(api.InitialiseOvrinUSBDevice(kVid, kPid));
            EXPECT_EQ(command.run(api), 0);
            // The keypad has its report (the reset is not waited for).
            EXPECT_TRUE(WaitForReports(++sent));
        }
        EXPECT_NE(capture.Finish().find("manufacture Vexo\r\nproduct Vexo Keypad\r\nConnected\r\n"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Library, Interfaces, testing::ValuesIn(vexosim::kInterfaceLayouts),
                         [](const testing::TestParamInfo<vexosim::InterfaceLayout>& p) {
                             std::string name = vexosim::InterfaceLayoutName(p.param);
                             // gtest accepts letters, digits and underscores in the name of a
                             // parameterised test, so the hyphens are taken out. The names must
                             // still differ from each other afterwards.
                             std::erase(name, '-');
                             return name;
                         });

}  // namespace

// Two keypads beside the test's own: the connection by path reaches the one
// asked for, and only a device of the ids asked for.
class TwoKeypadsTest : public KeypadTest {
protected:
    // The base class has already named its single keypad in the variable; this replaces it with
    // both paths, joined by a colon and with the first keypad in front. The version "1.1" is what
    // tells the second keypad from the first, which reports "1.0".
    TwoKeypadsTest() : second(vexosim::Device::Create(folder.File("second.state"), "1.1")) {
        vexotest::SetEnvironment(vexosim::kStateVariable, device.path() + ":" + second.path());
    }

    vexosim::Device second;
};

TEST_F(TwoKeypadsTest, ConnectingByPathReachesThatKeypadWithTheSameLines) {
    vexotest::StdoutCapture capture;
    DEVICE_INFO info;
    {
        VexoApi api;
        EXPECT_TRUE(api.InitialiseOvrinUSBDeviceAtPath(kVid, kPid, second.path().c_str()));
        EXPECT_EQ(api.GetDeviceStatus(&info, kTimeout), 0);
    }
    // The printed lines are the same for both keypads, so the version is the proof of which one
    // was opened.
    EXPECT_EQ(info.version, "1.1");
    EXPECT_EQ(capture.Finish(),
              "called constructer\r\nvid 8263 pid 2495\r\nvid 8263 pid 2495 \r\nmanufacture Vexo\r\n"
              "product Vexo Keypad\r\nConnected\r\nDispose \r\nDispose 1\r\nDispose 2\r\nDispose 3\r\nDispose 4\r\n");
}

TEST_F(TwoKeypadsTest, APathOfOtherIdsOrOfNoDeviceOpensNothing) {
    struct Case {
        const char* what;
        std::string path;
        int pid;
    };
    // Each case spoils one half of the request: an existing keypad with a product id that is not
    // its own, then the right ids with a path where there is no keypad. Both halves have to match.
    for (const Case& c : {Case{"loader ids", second.path(), 0x0200}, Case{"no device", folder.File("none"), kPid}}) {
        VexoApi api;
        EXPECT_FALSE(api.InitialiseOvrinUSBDeviceAtPath(kVid, c.pid, c.path.c_str())) << c.what;
    }
    VexoApi api;
    // A missing path is an error of the argument, recorded as INVALID_PARAMETER; it does not fall
    // back to searching by ids, which would find a keypad here.
    EXPECT_FALSE(api.InitialiseOvrinUSBDeviceAtPath(kVid, kPid, nullptr));
    EXPECT_EQ(api.GetErrorCode(), VexoApi::INVALID_PARAMETER);
}

TEST_F(TwoKeypadsTest, TheWorkerRetriesOnlyItsOwnPath) {
    second.Unplug();
    VexoApi api;
    EXPECT_FALSE(api.InitialiseOvrinUSBDeviceAtPath(kVid, kPid, second.path().c_str()));
    DEVICE_INFO info;
    std::this_thread::sleep_for(300ms);  // retries meanwhile, with the first keypad there to take
    // A worker that retried by ids would have opened the first keypad by now, and this call would
    // return 0.
    EXPECT_EQ(api.GetDeviceStatus(&info, kTimeout), VexoApi::NOT_CONNECTED);
    second.Plug();
    std::int32_t result = VexoApi::NOT_CONNECTED;
    for (auto end = Clock::now() + 5s; result == VexoApi::NOT_CONNECTED && Clock::now() < end;
         std::this_thread::sleep_for(20ms))
        result = api.GetDeviceStatus(&info, kTimeout);
    EXPECT_EQ(result, 0);
    // Again the version shows that it was the second keypad that the worker opened.
    EXPECT_EQ(info.version, "1.1");
}

// Two connections to one keypad: every input report reaches both, so each
// sees the other's acknowledgements. A status read beside a stream of
// setting changes succeeds only with the keypad's own record.
// The connections take turns: beside another that keeps changing the
// keypad, every read succeeds and is the keypad's record.
TEST_F(KeypadTest, AStatusReadBesideAnotherConnectionNeverGivesAWrongRecord) {
    device.StoreSettings(SomeSettings());
    auto changer = Connected();
    auto reader = Connected();
    std::atomic<bool> reading{true};
    // Paced below what the reader's worker drains, so that the changes'
    // acknowledgements keep arriving while the reads wait.
    std::thread changes([&] {
        while (reading) {
            EXPECT_EQ(changer->SetLedLevel(SomeSettings().led_level, kTimeout), 0);
            std::this_thread::sleep_for(100ms);
        }
    });
    int successes = 0;
    for (int read = 0; read < 30; ++read) {
        DEVICE_INFO info;
        // (EXPECT: the changes' thread must be joined whatever happens.)
        EXPECT_EQ(reader->GetDeviceStatus(&info, kTimeout), 0);
        int jackStatus = -1;
        EXPECT_EQ(reader->GetJackStatus(&jackStatus, kTimeout), 0);
        EXPECT_EQ(jackStatus, SomeSettings().jack_status);
        ++successes;
        EXPECT_EQ(info.version, "1.0");
        EXPECT_EQ(info.serial_number, SomeSettings().serial_number);
        EXPECT_EQ(info.led_level, SomeSettings().led_level);
        EXPECT_EQ(std::memcmp(info.code_table, SomeSettings().code_table, sizeof info.code_table), 0);
    }
    reading = false;
    changes.join();
    EXPECT_EQ(successes, 30);
}

// A held turn keeps the other connections waiting: their commands fail as
// busy within their time-out, and succeed once it is given back. A turn
// belongs to its connection, not to a thread: the other connection waits
// on the holder's own thread, and the holder gives its turn back from
// another thread, as Python's calls do.
TEST_F(KeypadTest, AHeldTurnMakesTheOthersWait) {
    auto holder = Connected();
    auto other = Connected();
    ASSERT_EQ(holder->HoldTurn(kTimeout), 0);
    EXPECT_EQ(holder->SetLedLevel(4, kTimeout), 0);
    EXPECT_EQ(other->SetLedLevel(5, 200), VexoApi::TIMEOUT);
    EXPECT_EQ(other->GetLastCause(), VEXO_CAUSE_BUSY);
    EXPECT_EQ(other->HoldTurn(100), VexoApi::TIMEOUT);
    std::thread([&] { holder->ReleaseTurn(); }).join();
    EXPECT_EQ(other->SetLedLevel(5, kTimeout), 0);
    EXPECT_EQ(other->HoldTurn(kTimeout), 0);
    EXPECT_EQ(device.working_settings().led_level, 5);
    // A holder that goes away leaves the turn to the others.
    other.reset();
    EXPECT_EQ(holder->SetLedLevel(6, kTimeout), 0);
}

namespace {

// What the keypad does instead of answering, against the class's code and
// cause: the return codes stay as specified, the cause tells them apart.
struct ClassFault {
    const char* name;
    vexosim::Fault fault;
    bool statusCommand;
    std::int32_t code;
    std::int32_t cause;
};

const ClassFault kClassFaults[] = {
    {"NoAnswer", vexosim::Fault::NoAnswer, false, VexoApi::TIMEOUT, VEXO_CAUSE_NO_ANSWER},
    {"Nak", vexosim::Fault::NakInstead, false, VexoApi::TIMEOUT, VEXO_CAUSE_NAK},
    {"BareAck", vexosim::Fault::AckInstead, true, VexoApi::TIMEOUT, VEXO_CAUSE_OTHER_ANSWER},
    {"BadChecksum", vexosim::Fault::BadChecksum, false, VexoApi::TIMEOUT, VEXO_CAUSE_BAD_CHECKSUM},
    {"UnknownType", vexosim::Fault::UnknownType, true, VexoApi::TIMEOUT, VEXO_CAUSE_UNKNOWN_MESSAGE_TYPE},
    {"UnreadableStatus", vexosim::Fault::LongVersion, true, VexoApi::TIMEOUT, VEXO_CAUSE_MALFORMED_STATUS},
    {"FailedWrite", vexosim::Fault::FailWrite, false, VexoApi::WRITE_FAILED, VEXO_CAUSE_WRITE_FAILED},
    {"Unplugged", vexosim::Fault::UnplugOnCommand, false, VexoApi::TIMEOUT, VEXO_CAUSE_DEVICE_GONE},
};

class ClassFaultTest : public KeypadTest, public testing::WithParamInterface<ClassFault> {};

}  // namespace

TEST_P(ClassFaultTest, GivesItsCodeAndCause) {
    auto api = Connected();
    device.AddFault({GetParam().fault, 0, -1});
    DEVICE_INFO info;
    const std::int32_t code = GetParam().statusCommand ? api->GetDeviceStatus(&info, 600) : api->SetLedLevel(9, 600);
    EXPECT_EQ(code, GetParam().code);
    EXPECT_EQ(api->GetLastCause(), GetParam().cause);
}

INSTANTIATE_TEST_SUITE_P(Each, ClassFaultTest, testing::ValuesIn(kClassFaults),
                         [](const testing::TestParamInfo<ClassFault>& each) { return each.param.name; });
