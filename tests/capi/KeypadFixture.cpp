/*
 * Holds one simulated keypad and one capture of standard output in process-wide pointers, and lets
 * C tests drive them through plain functions. Building a keypad creates a device on a state file
 * in a temporary folder, stores the given settings and then names the device in the environment.
 * Work that may throw runs inside Try, so that an exception ends as a 0 and a line on standard
 * error instead of crossing into C. The two waits poll the device against a deadline.
 */
#include "KeypadFixture.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <thread>

#include "support/Environment.h"
#include "support/StdoutCapture.h"
#include "support/TestFiles.h"
#include "sim/VexoSim.h"

using namespace std::chrono_literals;

namespace {

struct Keypad {
    explicit Keypad(const vexo_settings& settings)
        : device(vexosim::Device::Create(folder.File("keypad.state"), settings.version)) {
        vexosim::Settings stored;
        stored.led_level = settings.led_level;
        stored.led_state_jack_in = settings.led_state_jack_in;
        stored.led_state_jack_out = settings.led_state_jack_out;
        stored.dim_state_jack_in = settings.dim_state_jack_in;
        stored.dim_state_jack_out = settings.dim_state_jack_out;
        stored.jack_status = settings.jack_status;
        stored.keypad_table = settings.keypad_table;
        std::memcpy(stored.code_table, settings.code_table, sizeof stored.code_table);
        stored.serial_number = settings.serial_number;
        device.StoreSettings(stored);
        vexotest::SetEnvironment(vexosim::kStateVariable, device.path());
    }

    // The order of these two matters: device is created on a file in folder, and members are
    // destroyed in reverse, so the device goes before the folder it uses.
    vexotest::TempFolder folder;
    vexosim::Device device;
};

std::unique_ptr<Keypad> keypad;
std::unique_ptr<vexotest::StdoutCapture> capture;

// Throws when there is no keypad, so call it only inside Try.
vexosim::Device& Device() {
    if (!keypad) throw std::logic_error("no keypad");
    return keypad->device;
}

// Runs body, turning an exception into 0 and a line.
template <class Body>
int Try(const char* what, Body&& body) {
    try {
        body();
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fixture: %s: %s\n", what, e.what());
        return 0;
    }
}

}  // namespace

extern "C" {

int fixture_new_keypad(const vexo_settings* settings) {
    return Try("new keypad", [&] {
        // Removes the old keypad first, as make_unique would otherwise build the new one while the
        // old still exists. If building fails, no keypad is left and later calls report "no
        // keypad".
        keypad.reset();
        keypad = std::make_unique<Keypad>(*settings);
    });
}

void fixture_end(void) { keypad.reset(); }

int fixture_unplug(void) {
    return Try("unplug", [] { Device().Unplug(); });
}

int fixture_never_answer(void) { return fixture_fault("no-answer"); }

int fixture_fault(const char* name) {
    return Try(name, [&] {
        vexosim::FaultRule rule;
        if (!vexosim::ParseFault(name, rule.fault)) throw std::runtime_error("no such fault");
        Device().AddFault(rule);
    });
}

int fixture_wait_until_enumerated_as(uint16_t product_id) {
    return Try("wait for the product id", [&] {
        // Tests the id before the deadline and the sleep, so a keypad already enumerated returns
        // at once.
        for (auto end = std::chrono::steady_clock::now() + 5s; Device().enumerated_product_id() != product_id;
             std::this_thread::sleep_for(5ms))
            if (std::chrono::steady_clock::now() > end) throw std::runtime_error("not enumerated within 5 s");
    });
}

int fixture_working_settings(vexo_settings* settings) {
    return Try("working settings", [&] {
        // One copy serves the settings fields below, so they all come from the same moment.
        const vexosim::Settings working = Device().working_settings();
        *settings = vexo_settings{};
        settings->led_level = working.led_level;
        settings->jack_status = working.jack_status;
        settings->keypad_table = working.keypad_table;
        settings->led_state_jack_in = working.led_state_jack_in;
        settings->led_state_jack_out = working.led_state_jack_out;
        settings->dim_state_jack_in = working.dim_state_jack_in;
        settings->dim_state_jack_out = working.dim_state_jack_out;
        std::memcpy(settings->code_table, working.code_table, sizeof settings->code_table);
        std::snprintf(settings->version, sizeof settings->version, "%s", Device().firmware_version().c_str());
        std::snprintf(settings->serial_number, sizeof settings->serial_number, "%s", working.serial_number.c_str());
    });
}

// Needs no Try for a missing keypad: the count is then 0, so any count above 0 waits out the full
// 5 s.
int fixture_wait_for_reports(size_t count) {
    for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(5ms))
        if (fixture_report_count() >= count) return 1;
    std::fprintf(stderr, "fixture: the keypad took %zu reports within 5 s, not %zu\n", fixture_report_count(), count);
    return 0;
}

size_t fixture_report_count(void) { return keypad ? keypad->device.report_log().size() : 0; }

int fixture_report(size_t index, uint8_t report[64]) {
    return Try("report", [&] {
        // The range check and the copy use the same log. With 3 reports, index 2 is the last and 3
        // throws.
        const auto log = Device().report_log();
        if (index >= log.size()) throw std::out_of_range("no such report");
        std::memcpy(report, log[index].data(), 64);
    });
}

int fixture_capture_begin(void) {
    return Try("capture", [] { capture = std::make_unique<vexotest::StdoutCapture>(); });
}

int fixture_capture_end(char* text, size_t capacity) {
    return Try("capture", [&] {
        if (!capture) throw std::logic_error("no capture begun");
        const std::string captured = capture->Finish();
        capture.reset();
        // Cutting is not a failure: with capacity 8, "connected" arrives as "connect" and the
        // result is still 1.
        std::snprintf(text, capacity, "%s", captured.c_str());
    });
}

}  // extern "C"
