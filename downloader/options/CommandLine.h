// The command line of ZintalDownloaderUtility:
//   ZintalDownloaderUtility -p PRODUCT -f filename [-r NUMBER] [-e SECONDS]
//   ZintalDownloaderUtility -p PRODUCT -v
#pragma once

#include <cstdint>

#include "DownloaderOptions.h"

namespace vexo::downloader {

// Longest value text accepted for -r and -e ("-2147483648" has 11 characters).
inline constexpr std::size_t kNumberTextLimit = 11;
inline constexpr std::int32_t kRetryCountLimit = 100;
inline constexpr std::int32_t kDelaySecondsLimit = 20;

// Reads the options after the program name into the given fields, which keep
// what they hold when their option is absent. Only the second character of an
// argument that begins with '-' selects the option (-product acts as -p).
// -p, -f and -v each count one; an unrecognised option is reported at once and
// sets the count to 1. The values of -r and -e are then examined as arguments
// in their own turn.
//
// Returns 0 when the command line is accepted: exactly two of -p, -f and -v,
// or none of them. Any other result means the caller prints the usage text:
// 1 for an empty argument list, the count otherwise, and -1 when a value is
// missing (an option given as the last argument) or too long for its field
// (a product over 49 characters, a file name over 199, a number text over 11).
// Never reads past argc entries or a null entry.
int ParseCommandLine(int argc, const char* const argv[], char (&product)[kProductFieldSize],
                     char (&file_name)[kFileNameFieldSize], std::int32_t& version_only, std::int32_t& retry_count,
                     std::int32_t& delay_seconds);

// The number at the start of text: an optional sign, then decimal digits up to
// the first other character; 0 when there are no digits. Values beyond the
// 32-bit range are held at its ends.
std::int32_t ParseLeadingNumber(const char* text);

// Holds retry_count within 0..100 and delay_seconds within 0..20. The loop
// of attempts would never use up a negative retry count, and a negative delay
// would make its waits practically endless, so both are raised to 0.
void ApplyOptionLimits(DownloaderOptions& options);

void PrintUsage();

// Follows the arguments after the program name one at a time as
// ParseCommandLine reads them, to tell where one is the value of an original
// option: that of -p or -f is taken as it stands; that of -r or -e is read
// as a number, then examined in its own turn. The options that the program
// adds are recognised only where no such value stands.
class OriginalOptionValues {
public:
    // Whether the next argument is the value of the original option before it.
    bool NextIsValue() const { return valueTakenAsItStands || valueExamined; }

    // Follows argument, which ParseCommandLine reads.
    void Follow(const char* argument);

private:
    bool valueTakenAsItStands = false;
    bool valueExamined = false;
};

}  // namespace vexo::downloader
