#include "CommandLine.h"

#include <cstring>
#include <limits>

#include "console/Console.h"
namespace vexo::downloader {

namespace {

// Copies value into field when it fits with its terminator.
template <std::size_t Size>
bool CopyIntoField(const char* value, char (&field)[Size]) {
    // The scan stops at Size, so a long value is not walked to its end. For product (Size 50), 49
    // characters fit with the terminator and 50 are refused with the field untouched.
    const std::size_t length = strnlen(value, Size);
    if (length >= Size) {
        return false;
    }
    std::memcpy(field, value, length + 1);
    return true;
}

}  // namespace

std::int32_t ParseLeadingNumber(const char* text) {
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    // Accumulate towards the sign so that the lowest value fits as well.
    constexpr std::int64_t kHighest = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t kLowest = std::numeric_limits<std::int32_t>::min();
    std::int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        const int digit = *text - '0';
        // The range check after each digit keeps value within 32 bits, so the next multiplication
        // by ten cannot overflow 64 bits: "2147483648" stops at 2147483647.
        value = negative ? value * 10 - digit : value * 10 + digit;
        if (value > kHighest) {
            return static_cast<std::int32_t>(kHighest);
        }
        if (value < kLowest) {
            return static_cast<std::int32_t>(kLowest);
        }
    }
    return static_cast<std::int32_t>(value);
}

int ParseCommandLine(int argc, const char* const argv[], char (&product)[kProductFieldSize],
                     char (&file_name)[kFileNameFieldSize], std::int32_t& version_only, std::int32_t& retry_count,
                     std::int32_t& delay_seconds) {
    if (argv == nullptr || argc < 2) {
        return 1;
    }
    constexpr int kRefused = -1;
    bool refused = false;
    int count = 0;
    for (int index = 1; index < argc && argv[index] != nullptr; ++index) {
        const char* argument = argv[index];
        // Plain words and empty arguments are passed over, which is how the 5 of "-r 5" goes by
        // without effect when its own turn comes.
        if (argument[0] != '-') {
            continue;
        }
        const bool hasValue = index + 1 < argc && argv[index + 1] != nullptr;
        const char* value = hasValue ? argv[index + 1] : nullptr;
        switch (argument[1]) {
        case 'p':
        case 'f':
            if (!hasValue) {
                return kRefused;
            }
            // A value that is too long does not end the scan, so unrecognised flags after it are
            // still printed; the refusal outweighs the count at the end.
            if (!(argument[1] == 'p' ? CopyIntoField(value, product) : CopyIntoField(value, file_name))) {
                refused = true;
            }
            ++count;
            ++index;  // the value is taken as it stands, even when it begins with '-'
            break;
        case 'v':
            version_only = 1;
            ++count;
            break;
        case 'r':
        case 'e':
            if (!hasValue) {
                return kRefused;
            }
            if (strnlen(value, kNumberTextLimit + 1) > kNumberTextLimit) {
                refused = true;
            } else {
                (argument[1] == 'r' ? retry_count : delay_seconds) = ParseLeadingNumber(value);
            }
            // The value stays in the list and is examined in its own turn.
            break;
        default:
            Print("flag not recognised %s\r\n", argument);
            count = 1;
            break;
        }
    }
    if (refused) {
        return kRefused;
    }
    // Two counted options give 0, as with -p and -f; -p alone gives 1, and -p, -f and -v together
    // give 3. With "-r 5" alone the count stays 0, which is accepted.
    return count == 2 ? 0 : count;
}

void ApplyOptionLimits(DownloaderOptions& options) {
    auto hold = [](std::int32_t& value, std::int32_t highest) {
        if (value > highest) {
            value = highest;
        } else if (value < 0) {
            value = 0;
        }
    };
    hold(options.retry_count, kRetryCountLimit);
    hold(options.delay_seconds, kDelaySecondsLimit);
}

void PrintUsage() {
    Print(
        "Program Usage: ZintalDownloaderUtility -p PRODUCT -f filename -r NUMBER \r\n"
        " ZintalDownloaderUtility -p PRODUCT -v\r\n");
}

void OriginalOptionValues::Follow(const char* argument) {
    const bool isValueAsItStands = valueTakenAsItStands;
    const char option = argument[0] == '-' ? argument[1] : '\0';
    valueTakenAsItStands = !isValueAsItStands && (option == 'p' || option == 'f');
    valueExamined = !isValueAsItStands && (option == 'r' || option == 'e');
}

}  // namespace vexo::downloader
