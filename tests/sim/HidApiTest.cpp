// hidapi's interface over virtual keypads, in process.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "SimTestSupport.h"
#include "sim/Timing.h"

namespace vexosim {
namespace {

using namespace std::chrono_literals;
using test::Bytes;
using test::Handle;
using test::HostReport;

// Bounds the read in Exchange, in milliseconds. A device that stays silent makes the exchange fail
// after 2 s instead of hanging the test run.
constexpr int kReadTimeoutMs = 2000;

// Each test works on both ends of one keypad. The hid_* calls act as the host and take no
// simulator argument; they find the keypad through the environment variable kStateVariable, which
// SetUp points at this fixture's state file. The Device object is bound to the same file and gives
// the controls a host lacks, such as unplugging, faults, the report log and the settings. What one
// side does is checked from the other.
class HidApiTest : public testing::Test {
protected:
    void SetUp() override {
        // The keypad is created before the variable names its path, so a hid_* call that follows
        // finds a device there. The last argument of setenv, 1, replaces a value inherited from
        // the shell.
        device = std::make_unique<Device>(Device::Create(state.path()));
        ::setenv(kStateVariable, state.path().c_str(), 1);
    }
    // The environment belongs to the whole process, so a value left behind would carry over into
    // the tests that run after this one.
    void TearDown() override { ::unsetenv(kStateVariable); }

    // Returns null when no keypad enumerates as the application, for example while it is
    // unplugged. The handle is raw: the caller must close it, or hand it to a Handle.
    static hid_device* OpenKeypad() { return hid_open(kVendorId, kApplicationProductId, nullptr); }

    // Writes a command; returns the answer report, or nothing when the read
    // failed or timed out.
    static std::optional<HostReport> Exchange(hid_device* dev, std::uint8_t type, const Bytes& payload = {}) {
        // All reports of the command go out before the one read, since a long payload spans
        // several reports and is answered only once it is whole. A write that returns anything but
        // 64 ends the exchange at once.
        for (const HostReport& r : test::CommandReports(type, payload)) {
            if (hid_write(dev, r.data(), r.size()) != 64) return std::nullopt;
        }
        HostReport answer{};
        // A timeout gives 0 and a dead handle -1; both end up as nothing here, so tests that must
        // tell them apart call hid_read_timeout themselves. One report is read and its type is not
        // checked, so an answer left unread on the same handle could be mistaken for this
        // command's.
        if (hid_read_timeout(dev, answer.data(), answer.size(), kReadTimeoutMs) != 64) return std::nullopt;
        return answer;
    }

    // Polls until the device enumerates as productId or the bound runs out.
    bool WaitForProduct(std::uint16_t productId, std::chrono::milliseconds bound = 5s) {
        // The steady clock keeps the bound right when the wall clock is set. The clock is tested
        // before the device, so a bound of zero returns false without looking.
        const auto end = std::chrono::steady_clock::now() + bound;
        while (std::chrono::steady_clock::now() < end) {
            if (device->enumerated_product_id() == productId) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }

    // Members are destroyed in reverse order, so the state declared first outlives the Device that
    // is bound to its path.
    test::TempState state;
    std::unique_ptr<Device> device;
};

TEST_F(HidApiTest, EnumeratesTheKeypadWithItsIdentity) {
    // Zero for both identifiers is hidapi's wildcard, so the null next pointer checked below shows
    // that this keypad is the sole device listed.
    hid_device_info* all = hid_enumerate(0, 0);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->next, nullptr);
    EXPECT_EQ(std::string(all->path), state.path());
    EXPECT_EQ(all->vendor_id, kVendorId);
    EXPECT_EQ(all->product_id, kApplicationProductId);
    EXPECT_EQ(all->usage_page, 0xFF00);
    EXPECT_EQ(all->interface_number, 0);
    EXPECT_EQ(all->bus_type, HID_API_BUS_USB);
    EXPECT_EQ(test::Narrow(all->manufacturer_string), "Vexo");
    EXPECT_EQ(test::Narrow(all->product_string), "Vexo Keypad");
    hid_free_enumeration(all);

    struct Filter {
        unsigned short vid, pid;
        bool found;
    };
    // Product 0 matches any product of the vendor. The loader's product must not match while the
    // application runs, although both belong to the same keypad.
    for (const Filter& f : {Filter{kVendorId, 0, true}, Filter{kVendorId, kApplicationProductId, true},
                            Filter{kVendorId, kLoaderProductId, false}, Filter{0x1234, 0, false}}) {
        hid_device_info* list = hid_enumerate(f.vid, f.pid);
        EXPECT_EQ(list != nullptr, f.found) << std::hex << f.vid << ":" << f.pid;
        // The cases that find nothing pass null here, which hidapi takes as an empty list.
        hid_free_enumeration(list);
    }
}

// A composite keypad as hidapi's hidraw backend lists its two nodes; its
// loader keeps one interface.
TEST_F(HidApiTest, CompositeLayoutsListBothInterfacesInOrder) {
    // The fields that tell two interfaces apart. Strings are copied, so entries stay valid after
    // the enumeration is freed, and the defaulted comparison lets whole vectors be compared.
    struct Listed {
        std::string path;
        unsigned short usagePage, usage;
        int interface;
        bool operator==(const Listed&) const = default;
    };
    // The vendor interface keeps the plain state path in either position and only its interface
    // number moves; the keyboard has the suffixed path. Usage page 1 with usage 6 is the HID
    // standard's keyboard.
    const Listed vendor0{state.path(), 0xFF00, 1, 0}, vendor1{state.path(), 0xFF00, 1, 1};
    const Listed keyboard0{state.path() + kKeyboardPathSuffix, 1, 6, 0};
    const Listed keyboard1{state.path() + kKeyboardPathSuffix, 1, 6, 1};
    struct Case {
        InterfaceLayout layout;
        std::vector<Listed> listed;
    };
    for (const Case& c :
         {Case{InterfaceLayout::Single, {vendor0}}, Case{InterfaceLayout::VendorFirst, {vendor0, keyboard1}},
          Case{InterfaceLayout::KeyboardFirst, {keyboard0, vendor1}}}) {
        SCOPED_TRACE(InterfaceLayoutName(c.layout));
        // The same device passes through all the layouts, so each round also shows that a change
        // of layout reaches the next enumeration.
        device->SetInterfaceLayout(c.layout);
        std::vector<Listed> listed;
        hid_device_info* all = hid_enumerate(kVendorId, kApplicationProductId);
        for (const hid_device_info* d = all; d != nullptr; d = d->next) {
            listed.push_back({d->path, d->usage_page, d->usage, d->interface_number});
            EXPECT_EQ(test::Narrow(d->product_string), "Vexo Keypad");
            EXPECT_EQ(d->release_number, 0x0100);
        }
        hid_free_enumeration(all);
        // Comparing the vectors checks the number of interfaces and their order together with
        // their fields.
        EXPECT_EQ(listed, c.listed);
        for (const Listed& l : c.listed) {
            hid_device* dev = hid_open_path(l.path.c_str());
            ASSERT_NE(dev, nullptr) << l.path;
            const hid_device_info* info = hid_get_device_info(dev);
            // The information held by an open handle must agree with what enumeration listed. It
            // belongs to the handle, so it is compared before the close.
            EXPECT_EQ((Listed{info->path, info->usage_page, info->usage, info->interface_number}), l);
            hid_close(dev);
        }
    }
}

// The keyboard takes the keypad's reports and never answers; hid_open, as
// hidapi, opens the first interface listed.
TEST_F(HidApiTest, TheKeyboardInterfaceTakesWritesAndGivesNoAnswer) {
    // With the keyboard listed first, opening by vendor and product gives the keyboard, not the
    // interface that answers. The vendor interface then has to be opened by its path.
    device->SetInterfaceLayout(InterfaceLayout::KeyboardFirst);
    hid_device* first = OpenKeypad();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(hid_get_device_info(first)->path), state.path() + kKeyboardPathSuffix);
    const HostReport status = test::CommandReports(1, {}).front();
    EXPECT_EQ(hid_write(first, status.data(), status.size()), 64);
    HostReport answer{};
    // The result 0 means that time ran out on a live handle. The same read gives -1 after the
    // unplug below, which is how a host tells a silent interface from a lost one.
    EXPECT_EQ(hid_read_timeout(first, answer.data(), answer.size(), 100), 0);
    EXPECT_TRUE(device->report_log().empty()) << "the keypad got nothing";

    hid_device* vendor = hid_open_path(state.path().c_str());
    ASSERT_NE(vendor, nullptr);
    // The vendor interface answers while the keyboard handle is still open, so the silence above
    // comes from the interface and not from the device.
    EXPECT_TRUE(Exchange(vendor, 1).has_value());
    device->Unplug();
    EXPECT_EQ(hid_write(first, status.data(), status.size()), -1) << "gone with its device";
    EXPECT_EQ(hid_read_timeout(first, answer.data(), answer.size(), 100), -1);
    hid_close(vendor);
    hid_close(first);

    // Plugged in again, the device is present, so the failed open that follows is due to the
    // Single layout having no keyboard node.
    device->Plug();
    device->SetInterfaceLayout(InterfaceLayout::Single);
    EXPECT_EQ(hid_open_path((state.path() + kKeyboardPathSuffix).c_str()), nullptr) << "no such node";
}

TEST_F(HidApiTest, EnumeratesTheStateVariableInOrderAndReadsItAtEachCall) {
    test::TempState second("-second");
    // The returned Device is dropped at once; the keypad remains in its state file, where
    // enumeration finds it.
    Device::Create(second.path());
    // The list has four entries: the second keypad, the fixture's keypad, an empty one between the
    // two colons, and a path with no file. Only the first two may be listed, in the order of the
    // variable and not of creation.
    const std::string list = second.path() + ":" + state.path() + "::" + state.path() + ".missing";
    ::setenv(kStateVariable, list.c_str(), 1);
    hid_device_info* devs = hid_enumerate(kVendorId, 0);
    ASSERT_NE(devs, nullptr);
    ASSERT_NE(devs->next, nullptr);
    EXPECT_EQ(std::string(devs->path), second.path());
    EXPECT_EQ(std::string(devs->next->path), state.path());
    EXPECT_EQ(devs->next->next, nullptr);
    hid_free_enumeration(devs);

    ::unsetenv(kStateVariable);
    // No hid_exit or hid_init comes between, so the variable must be read afresh by each call and
    // not kept from the enumeration above.
    EXPECT_EQ(hid_enumerate(0, 0), nullptr);
    EXPECT_EQ(hid_open(kVendorId, kApplicationProductId, nullptr), nullptr);
}

TEST_F(HidApiTest, OpenedKeypadGivesStringsAndAnswersStatus) {
    Handle dev(OpenKeypad());
    ASSERT_TRUE(dev) << test::Narrow(hid_error(nullptr));
    wchar_t text[260];
    ASSERT_EQ(hid_get_manufacturer_string(dev.get(), text, 260), 0);
    EXPECT_EQ(test::Narrow(text), "Vexo");
    // A buffer of 4 wide characters has room for three and the terminator. The call still counts
    // as a success.
    ASSERT_EQ(hid_get_product_string(dev.get(), text, 4), 0);
    EXPECT_EQ(test::Narrow(text), "Vex") << "cut to the buffer, terminated";
    // Nonblocking mode governs hid_read; the exchange below passes its own timeout and so still
    // waits for the answer.
    EXPECT_EQ(hid_set_nonblocking(dev.get(), 1), 0);

    const std::optional<HostReport> answer = Exchange(dev.get(), 1);
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)[0], 0x3F);
    // The length byte: 0x29 is 41, the bytes of the frame that follow it, from the start byte to
    // the checksum.
    EXPECT_EQ((*answer)[1], 0x29);
    EXPECT_EQ(test::AnswerPayload(*answer).at(1), FactorySettings().led_level);
    EXPECT_EQ(test::Narrow(hid_error(dev.get())), "Success");
}

// The serial number string is the marker in every mode until it is hidden;
// hidden, the keypad's own serial number, and none in the loader.
TEST_F(HidApiTest, TheSerialNumberStringIsTheMarkerUntilHidden) {
    Settings settings = FactorySettings();
    settings.serial_number = "SN7";
    // Stores a serial number of the keypad's own, so that the hidden case has something other than
    // the marker to show.
    device->StoreSettings(settings);
    test::TempState blank("-blank");
    // A blank chip has no application to boot and so stands in its loader, where no keypad serial
    // number can be read.
    Device loader = Device::CreateBlank(blank.path());
    struct Case {
        Device* device;
        const char* path;
        bool shown;
        std::string serial;
    };
    const std::string marker = kVirtualKeypadMarker;
    for (const Case& c :
         {Case{device.get(), state.path().c_str(), true, marker},
          Case{device.get(), state.path().c_str(), false, "SN7"}, Case{&loader, blank.path().c_str(), true, marker},
          Case{&loader, blank.path().c_str(), false, ""}}) {
        // The first two cases share one device and the last two the other, so the flag is set anew
        // in each round and must take effect without a reboot.
        c.device->SetMarkerShown(c.shown);
        EXPECT_EQ(c.device->marker_shown(), c.shown);
        ::setenv(kStateVariable, c.path, 1);
        hid_device_info* list = hid_enumerate(kVendorId, 0);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(test::Narrow(list->serial_number), c.serial) << c.path;
        // The path belongs to the list, so the device is opened before the list is freed.
        Handle dev(hid_open_path(list->path));
        hid_free_enumeration(list);
        ASSERT_TRUE(dev);
        wchar_t text[64];
        ASSERT_EQ(hid_get_serial_number_string(dev.get(), text, 64), 0);
        // The open handle must give the same serial number as the enumeration did.
        EXPECT_EQ(test::Narrow(text), c.serial) << c.path;
    }
}

TEST_F(HidApiTest, ReadTimesOutAndNonblockingReadReturnsAtOnce) {
    Handle dev(OpenKeypad());
    ASSERT_TRUE(dev);
    HostReport buffer{};
    // Nothing was asked, so the read ends with 0 and not with the -1 of a failure.
    EXPECT_EQ(hid_read_timeout(dev.get(), buffer.data(), buffer.size(), 20), 0);
    hid_set_nonblocking(dev.get(), 1);
    EXPECT_EQ(hid_read(dev.get(), buffer.data(), buffer.size()), 0);
    // A report is 64 bytes; a smaller buffer gets its beginning.
    const HostReport status = test::CommandReports(1, {})[0];
    ASSERT_EQ(hid_write(dev.get(), status.data(), status.size()), 64);
    // Back to blocking mode, because the answer may not have arrived yet and a nonblocking
    // hid_read could return 0.
    hid_set_nonblocking(dev.get(), 0);
    EXPECT_EQ(hid_read(dev.get(), buffer.data(), 10), 10);
    EXPECT_EQ(buffer[1], 0x29);
}

TEST_F(HidApiTest, StartLoaderReenumeratesAsRomLoaderAndTheOldHandleIsDead) {
    Handle dev(OpenKeypad());
    // A second handle to the same keypad, to show that both the acknowledgement and the loss of
    // the device reach handles that sent nothing.
    Handle other(OpenKeypad());
    ASSERT_TRUE(dev && other);
    const std::optional<HostReport> ack = Exchange(dev.get(), 12);
    ASSERT_TRUE(ack);
    // The type 12 is sent as the hex digits 0C, bytes 0x30 and 0x43. The checksum is the XOR from
    // the start byte to the end byte: 02^30^43^30^31^00^03 = 0x73.
    EXPECT_EQ(*ack, test::Padded({0x3F, 0x08, 0x02, 0x30, 0x43, 0x30, 0x31, 0x00, 0x03, 0x73}));
    HostReport buffer{};
    EXPECT_EQ(hid_read_timeout(other.get(), buffer.data(), 64, 2000), 64) << "the ack goes to every open handle";
    EXPECT_EQ(buffer, *ack);
    EXPECT_EQ(hid_read_timeout(dev.get(), buffer.data(), 64, 2000), -1) << "gone a while after its ack";
    // A timeout of 0 is enough here: the read on the first handle has already waited for the
    // device to go.
    EXPECT_EQ(hid_read_timeout(other.get(), buffer.data(), 64, 0), -1);
    EXPECT_EQ(hid_enumerate(kVendorId, kApplicationProductId), nullptr);

    // The loader appears only after a gap in which nothing is enumerated, so the test polls
    // instead of opening it at once.
    ASSERT_TRUE(WaitForProduct(kLoaderProductId));
    EXPECT_EQ(device->mode(), Mode::RomLoader);
    const HostReport status = test::CommandReports(1, {})[0];
    // The loader is up at the same state path by now, and still the old handle must not reach it:
    // a handle belongs to the connection it was opened on.
    EXPECT_EQ(hid_write(dev.get(), status.data(), status.size()), -1) << "never works again";
    EXPECT_NE(test::Narrow(hid_error(dev.get())), "Success");

    Handle loader(hid_open(kVendorId, kLoaderProductId, nullptr));
    ASSERT_TRUE(loader);
    wchar_t text[64];
    ASSERT_EQ(hid_get_product_string(loader.get(), text, 64), 0);
    EXPECT_EQ(test::Narrow(text), "MSP430 USB BSL");
    // The loader takes a report of full size but does not answer a keypad frame, so the read below
    // times out with 0 while the handle stays alive.
    EXPECT_EQ(hid_write(loader.get(), status.data(), status.size()), 64);
    EXPECT_EQ(hid_read_timeout(loader.get(), buffer.data(), 64, 20), 0);
}

TEST_F(HidApiTest, UnplugWakesABlockedReadAndPlugBootsFromStoredSettings) {
    Handle dev(OpenKeypad());
    ASSERT_TRUE(dev);
    // Moves the LED level away from its factory value, so that finding factory settings after the
    // plug proves that a boot took place.
    ASSERT_TRUE(Exchange(dev.get(), 2, {0x07}));  // working only, not stored

    auto reader = std::async(std::launch::async, [&] {
        HostReport buffer{};
        const auto start = std::chrono::steady_clock::now();
        // A timeout of -1 waits without end, so only the unplug can finish this read.
        const int n = hid_read_timeout(dev.get(), buffer.data(), buffer.size(), -1);
        return std::make_pair(n, std::chrono::steady_clock::now() - start);
    });
    // Gives the reader time to block. If it is late, it reads from an unplugged device and gets -1
    // as well, so the result does not depend on the pause.
    std::this_thread::sleep_for(20ms);
    device->Unplug();
    ASSERT_EQ(reader.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(reader.get().first, -1);
    EXPECT_EQ(device->enumerated_product_id(), 0);
    EXPECT_EQ(OpenKeypad(), nullptr);

    device->Plug();
    EXPECT_EQ(device->enumerated_product_id(), kApplicationProductId);
    EXPECT_EQ(device->working_settings(), FactorySettings()) << "unsaved settings are lost at boot";
    const HostReport status = test::CommandReports(1, {})[0];
    // Plugging in does not revive the handle opened before; the host has to open the keypad again.
    EXPECT_EQ(hid_write(dev.get(), status.data(), status.size()), -1);
    Handle again(OpenKeypad());
    EXPECT_TRUE(again && Exchange(again.get(), 1));
}

TEST_F(HidApiTest, StoredSettingsPersistInTheFileAcrossBindingsAndBoots) {
    {
        Handle dev(OpenKeypad());
        ASSERT_TRUE(dev);
        // Commands 5 and 14 change the code table and the serial number in working memory, and
        // command 9 stores them. The LED level sent after it must therefore be missing from what
        // is expected below.
        ASSERT_TRUE(Exchange(dev.get(), 5, Bytes(20, 0x42)));
        ASSERT_TRUE(Exchange(dev.get(), 14, {'S', 'N', '7'}));
        ASSERT_TRUE(Exchange(dev.get(), 9));
        ASSERT_TRUE(Exchange(dev.get(), 2, {0x01}));  // after the store: lost at the next boot
    }
    Settings expected = FactorySettings();
    std::fill_n(expected.code_table, 20, 0x42);
    expected.serial_number = "SN7";
    // A second binding to the same file, made while the first exists, reads the stored settings
    // from it.
    const Device second(state.path());
    EXPECT_EQ(second.stored_settings(), expected);
    device->Unplug();
    device->Plug();
    // The boot was done through the first binding and is read through the second, so the working
    // settings too are shared by way of the file.
    EXPECT_EQ(second.working_settings(), expected);
}

TEST_F(HidApiTest, CreateOverAnExistingDeviceKillsItsHandles) {
    Handle dev(OpenKeypad());
    ASSERT_TRUE(dev);
    // Creates a new keypad with other firmware in the same file and drops the returned Device. The
    // fixture's binding is left as it was and must show the new version.
    Device::Create(state.path(), "2.0");
    const HostReport status = test::CommandReports(1, {})[0];
    EXPECT_EQ(hid_write(dev.get(), status.data(), status.size()), -1);
    EXPECT_EQ(device->firmware_version(), "2.0") << "bindings follow the file";
}

TEST_F(HidApiTest, FailWriteRefusesTheFirstReportOfItsCommandOnly) {
    // A rule names the fault, the command code it applies to and how many times it fires: here,
    // once on command 2.
    device->AddFault({Fault::FailWrite, 2, 1});
    Handle dev(OpenKeypad());
    ASSERT_TRUE(dev);
    // Command 1 does not match the rule and must not use up its count.
    ASSERT_TRUE(Exchange(dev.get(), 1));
    const HostReport level = test::CommandReports(2, {0x09})[0];
    EXPECT_EQ(hid_write(dev.get(), level.data(), level.size()), -1);
    EXPECT_NE(test::Narrow(hid_error(dev.get())), "Success");
    // The one entry is the status command from before; the refused report never reached the
    // device.
    EXPECT_EQ(device->report_log().size(), 1u) << "the device did not take it";
    EXPECT_EQ(device->working_settings().led_level, FactorySettings().led_level);
    // The same command now passes, because the rule fired its single time on the refused write.
    ASSERT_TRUE(Exchange(dev.get(), 2, {0x09}));
    EXPECT_EQ(device->working_settings().led_level, 9);
}

TEST_F(HidApiTest, FailOpenFailsAsWithoutPermissionForItsCount) {
    device->AddFault({Fault::FailOpen, 0, 1});
    EXPECT_EQ(OpenKeypad(), nullptr);
    // A failed open leaves no handle to ask, so the reason is read with a null handle.
    EXPECT_NE(test::Narrow(hid_error(nullptr)).find("Permission denied"), std::string::npos)
        << test::Narrow(hid_error(nullptr));
    Handle dev(OpenKeypad());
    EXPECT_TRUE(dev);
}

TEST_F(HidApiTest, NoStringsFailsTheStringsOfOneOpen) {
    device->AddFault({Fault::NoStrings, 0, 1});
    wchar_t text[64];
    {
        Handle dev(OpenKeypad());
        ASSERT_TRUE(dev);
        // Both strings fail although the rule's count is 1: the count is spent by the open, and
        // the fault stays with that handle.
        EXPECT_EQ(hid_get_manufacturer_string(dev.get(), text, 64), -1);
        EXPECT_EQ(hid_get_product_string(dev.get(), text, 64), -1);
        EXPECT_TRUE(Exchange(dev.get(), 1)) << "the device works otherwise";
    }
    Handle dev(OpenKeypad());
    ASSERT_TRUE(dev);
    EXPECT_EQ(hid_get_manufacturer_string(dev.get(), text, 64), 0);
}

TEST_F(HidApiTest, UnplugOnCommandVanishesUntilPlugged) {
    device->AddFault({Fault::UnplugOnCommand, 1, 1});
    Handle dev(OpenKeypad());
    ASSERT_TRUE(dev);
    EXPECT_FALSE(Exchange(dev.get(), 1));
    // Waits four times the gap a device needs to come back by itself, as it does when it starts
    // its loader. Still being absent then shows that only Plug brings it back.
    std::this_thread::sleep_for(std::chrono::nanoseconds(TimingFor(Profile::Fast).reenumeration_gap_ns * 4));
    EXPECT_EQ(device->enumerated_product_id(), 0);
    device->Plug();
    Handle again(OpenKeypad());
    ASSERT_TRUE(again);
    EXPECT_TRUE(Exchange(again.get(), 1)) << "the rule's count has run out";
}

TEST_F(HidApiTest, ReportLogHoldsTakenReportsPadded) {
    Handle dev(OpenKeypad());
    ASSERT_TRUE(dev);
    // A status command without payload, cut after its checksum: 02^30^31^30^30^03 = 0x00.
    const std::uint8_t shortReport[] = {0x3F, 0x40, 0x02, 0x30, 0x31, 0x30, 0x30, 0x03, 0x00};
    // The result counts the bytes given, 9, although the device sees them padded to a full report.
    ASSERT_EQ(hid_write(dev.get(), shortReport, sizeof shortReport), 9);
    const HostReport padded = test::Padded(Bytes(shortReport, shortReport + sizeof shortReport));
    EXPECT_EQ(device->report_log(), (std::vector<std::vector<std::uint8_t>>{Bytes(padded.begin(), padded.end())}));
    device->ClearReportLog();
    EXPECT_TRUE(device->report_log().empty());
    EXPECT_EQ(hid_write(dev.get(), shortReport, 1), -1) << "hidraw refuses fewer than 2 bytes";
    EXPECT_TRUE(device->report_log().empty());
}

// As the kernel's hidraw and usbhid send them: a write longer than a report
// reaches the device as several reports, and report id 0 is left out.
TEST_F(HidApiTest, WritesGoOutAsTheKernelSendsThem) {
    Handle dev(OpenKeypad());
    ASSERT_TRUE(dev);
    Bytes longer(65, 0);
    longer[0] = 0x3F;
    longer[64] = 0x3F;
    // The first 64 bytes fill one report and the last byte starts a second, which arrives as 0x3F
    // followed by zeros. The result counts all 65.
    EXPECT_EQ(hid_write(dev.get(), longer.data(), longer.size()), 65);
    Bytes second(64, 0);
    second[0] = 0x3F;
    EXPECT_EQ(device->report_log(), (std::vector<Bytes>{Bytes(longer.begin(), longer.begin() + 64), second}));
    device->ClearReportLog();
    const std::uint8_t withoutId[] = {0x00, 0x3F, 0x40, 0x02, 0x30, 0x31, 0x30, 0x30, 0x03, 0x00};
    // The leading zero is the report id. It counts in the result of 10, but the device gets the 9
    // bytes after it, padded.
    EXPECT_EQ(hid_write(dev.get(), withoutId, sizeof withoutId), 10);
    const HostReport padded = test::Padded(Bytes(withoutId + 1, withoutId + sizeof withoutId));
    EXPECT_EQ(device->report_log(), (std::vector<Bytes>{Bytes(padded.begin(), padded.end())}));
}

// hidapi keeps one error text for calls without a handle: what one thread's
// call recorded, another thread reads; the text handed out stays readable
// after other calls.
TEST_F(HidApiTest, TheErrorOfCallsWithoutAHandleIsOneForTheProcess) {
    // Joined before the error is read, so the order of the calls is fixed and only the thread
    // differs.
    std::thread([] { EXPECT_EQ(hid_open(kVendorId, 0x1234, nullptr), nullptr); }).join();
    const wchar_t* text = hid_error(nullptr);
    EXPECT_STREQ(text, L"No HID devices with requested VID/PID found in the system.");
    // This call replaces the recorded error with a success. The pointer taken earlier must keep
    // its old text, while a new hid_error gives the new one.
    std::thread([] { hid_exit(); }).join();
    EXPECT_STREQ(text, L"No HID devices with requested VID/PID found in the system.");
    EXPECT_STREQ(hid_error(nullptr), L"Success");
}

// As hidapi's hid_open: both identifiers must match, so product 0 opens
// nothing, not any product of the vendor.
TEST_F(HidApiTest, OpenMatchesBothIdentifiersExactly) {
    EXPECT_EQ(hid_open(kVendorId, 0, nullptr), nullptr);
    // The text differs from that for an absent product: with product 0 the enumeration does list
    // the keypad, but no entry equals the request.
    EXPECT_STREQ(hid_error(nullptr), L"Device with requested VID/PID/(SerialNumber) not found");
    hid_device* dev = OpenKeypad();
    ASSERT_NE(dev, nullptr);
    hid_close(dev);
}

TEST_F(HidApiTest, HidExitLeavesOtherHandlesWorking) {
    Handle first(OpenKeypad());
    Handle second(OpenKeypad());
    ASSERT_TRUE(first && second);
    // Ending the library does not close handles, so both must still work, one before and one after
    // the new hid_init.
    EXPECT_EQ(hid_exit(), 0);
    EXPECT_TRUE(Exchange(first.get(), 1));
    EXPECT_EQ(hid_init(), 0);
    EXPECT_TRUE(Exchange(second.get(), 1));
}

TEST_F(HidApiTest, UnsupportedRequestsFailAndVersionIsHidapis) {
    Handle dev(OpenKeypad());
    ASSERT_TRUE(dev);
    // Room for a report id and 64 bytes, so the requests fail because they are unsupported and not
    // for their size.
    std::uint8_t buffer[65] = {0x3F};
    wchar_t text[16];
    EXPECT_EQ(hid_send_feature_report(dev.get(), buffer, sizeof buffer), -1);
    EXPECT_EQ(hid_get_feature_report(dev.get(), buffer, sizeof buffer), -1);
    EXPECT_EQ(hid_get_input_report(dev.get(), buffer, sizeof buffer), -1);
    EXPECT_EQ(hid_get_indexed_string(dev.get(), 1, text, 16), -1);
    EXPECT_EQ(hid_get_serial_number_string(dev.get(), text, 16), 0);
    const hid_device_info* info = hid_get_device_info(dev.get());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->product_id, kApplicationProductId);
    // The version of the hidapi the build stands in for, in both forms.
    const hid_api_version* version = hid_version();
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(hid_version_str(), std::to_string(version->major) + "." + std::to_string(version->minor) + "." +
                                     std::to_string(version->patch));
    EXPECT_STREQ(hid_version_str(), HID_API_VERSION_STR);
    // Major and minor make one number: 0.13 gives 13 and 1.0 gives 100.
    EXPECT_GE(version->major * 100 + version->minor, 13);
}

// One thread talks to the device while another works its controls.
TEST_F(HidApiTest, ControlCallsDuringTrafficAreSafe) {
    Handle dev(OpenKeypad());
    ASSERT_TRUE(dev);
    std::atomic<bool> stop{false};
    auto traffic = std::async(std::launch::async, [&] {
        int answered = 0;
        // Runs on after the stop until one exchange has succeeded, so the count is above zero even
        // if the controls finished first. The last control call clears the faults, so nothing then
        // holds back an answer.
        while (!stop.load() || answered == 0) {
            if (Exchange(dev.get(), 1)) ++answered;
        }
        return answered;
    });
    for (int i = 0; i < 200; ++i) {
        Settings s = device->working_settings();
        s.led_level = static_cast<std::uint8_t>(i);
        device->SetWorkingSettings(s);
        // The rule exists only until the next call. An exchange that meets it gets no answer and
        // waits out its 2 s, for which the 30 s bound below leaves room.
        device->AddFault({Fault::NoAnswer, 1, 1});
        device->ClearFaults();
        (void)device->report_log();
    }
    stop.store(true);
    ASSERT_EQ(traffic.wait_for(30s), std::future_status::ready);
    EXPECT_GT(traffic.get(), 0);
}

}  // namespace
}  // namespace vexosim
