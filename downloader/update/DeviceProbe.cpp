/*
 * Looks through the platform's input devices for the keypad and reports what it finds as it goes.
 * The overload with a port makes the platform's source and passes it to the other, which loads a
 * snapshot, reads its entries in order and stops at the first match with a product identifier
 * other than 0. List failures end the probe with 0, while a failed entry costs only that entry.
 */
#include "DeviceProbe.h"

#include "console/Console.h"
#include "InputDeviceSource.h"

namespace vexo::downloader {

namespace {

// The texts of a failed entry are followed by two line ends.
const char* EntryFailureText(InputDeviceSource::EntryResult result) {
    switch (result) {
    case InputDeviceSource::EntryResult::OK:
        // Null means there is nothing to print, so callers ask for a text only after a failure.
        return nullptr;
    case InputDeviceSource::EntryResult::NAME_LENGTH_FAILED:
        return "ERR: Unable to get Device Name character count.. Moving to next device.";
    case InputDeviceSource::EntryResult::NAME_MEMORY_FAILED:
        return "ERR: Unable to allocate memory for Device Name.. Moving to next device.";
    case InputDeviceSource::EntryResult::NAME_FAILED:
        return "ERR: Unable to get Device Name.. Moving to next device.";
    case InputDeviceSource::EntryResult::INFO_FAILED:
        return "ERR: Unable to read Device Info.. Moving to next device.";
    }
    // Reached only by a value outside the enumeration, which then reads as a device information
    // failure.
    return "ERR: Unable to read Device Info.. Moving to next device.";
}

// The texts of a list that cannot be used carry no line end: the caller's
// "Device not connected" continues the line.
const char* ListFailureText(InputDeviceSource::ListResult result) {
    switch (result) {
    case InputDeviceSource::ListResult::OK:
        return nullptr;
    case InputDeviceSource::ListResult::NO_DEVICES:
        return "ERR: 0 Devices?";
    case InputDeviceSource::ListResult::NO_MEMORY:
        return "ERR: Could not allocate memory for Device List.";
    case InputDeviceSource::ListResult::LIST_UNREADABLE:
        return "ERR: Could not get device list.";
    }
    return "ERR: Could not get device list.";
}

}  // namespace

std::uint32_t ProbeDevice(const std::string& keypadPort) {
    const auto source = MakePlatformInputDeviceSource(keypadPort);
    if (!source) {
        Print("%s", ListFailureText(InputDeviceSource::ListResult::NO_MEMORY));
        return 0;
    }
    return ProbeDevice(*source);
}

std::uint32_t ProbeDevice(InputDeviceSource& source) {
    const InputDeviceSource::ListResult listResult = source.Load();
    // A load can succeed and still leave nothing, for example when the Linux source has left out
    // the keypads on other ports. That reads the same as an empty system list.
    if (listResult == InputDeviceSource::ListResult::OK && source.Count() == 0) {
        Print("%s", ListFailureText(InputDeviceSource::ListResult::NO_DEVICES));
        return 0;
    }
    if (listResult != InputDeviceSource::ListResult::OK) {
        Print("%s", ListFailureText(listResult));
        return 0;
    }

    // 0 stands for "not found" throughout, so it can never be returned as the product of a found
    // device.
    std::uint32_t productId = 0;
    for (std::size_t index = 0; index < source.Count(); ++index) {
        InputDeviceInfo info;
        const InputDeviceSource::EntryResult entryResult = source.Read(index, info);
        if (entryResult != InputDeviceSource::EntryResult::OK) {
            PrintLine("%s", EntryFailureText(entryResult));
            PrintLine("%s", "");
            continue;
        }
        // The HID test matters besides the vendor: the Linux source fills in the vendor of
        // keyboard and mouse entries too.
        if (info.is_hid && info.vendor_id == vexo::kVendorId) {
            PrintLine("Vendor Id:%u", static_cast<unsigned>(info.vendor_id));
            PrintLine("Product Id:%u", static_cast<unsigned>(info.product_id));
            productId = info.product_id;
        }
        // A matching device that reports product 0 does not end the scan.
        if (productId != 0) {
            break;
        }
    }

    if (productId != 0) {
        // The PID is printed in decimal, so product 0x0200 appears as 512, while the VID is fixed
        // text in hexadecimal.
        PrintLine("Device manager: found device with VID: 2047 PID: %u", static_cast<unsigned>(productId));
        return productId;
    }
    PrintLine("Unable to find any devices with VID of 2047 ");
    return 0;
}

}  // namespace vexo::downloader
