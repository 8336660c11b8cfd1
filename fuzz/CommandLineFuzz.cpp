// The command line: arbitrary argument vectors.
// Input: the arguments after the program name, each ended by a zero byte (a
// last argument without one ends at the input's end); at most 64 of them.
#include <cstring>
#include <string>
#include <vector>

#include "options/CommandLine.h"
#include "FuzzInput.h"

namespace {

using namespace vexo::downloader;

template <std::size_t Size>
bool Terminated(const char (&field)[Size]) {
    return std::memchr(field, '\0', Size) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kMaxArguments = 64;
    // Each argument in a buffer of its own size, so that an overread shows.
    std::vector<std::vector<char>> arguments;
    arguments.push_back({'Z', 'D', 'U', '\0'});
    const char* text = reinterpret_cast<const char*>(data);
    std::size_t at = 0;
    while (at < size && arguments.size() <= kMaxArguments) {
        const void* zero = std::memchr(text + at, '\0', size - at);
        const std::size_t end = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - text) : size;
        std::vector<char> argument(text + at, text + end);
        argument.push_back('\0');
        arguments.push_back(std::move(argument));
        at = end + 1;
    }
    std::vector<const char*> argv;
    for (const auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(arguments.size());

    DownloaderOptions options;
    const int result = ParseCommandLine(argc, argv.data(), options.product, options.file_name, options.version_only,
                                        options.retry_count, options.delay_seconds);
    FUZZ_CHECK(result >= -1 && result <= argc);
    FUZZ_CHECK(argc >= 2 || result == 1);
    FUZZ_CHECK(Terminated(options.product));
    FUZZ_CHECK(Terminated(options.file_name));
    FUZZ_CHECK(options.version_only == 0 || options.version_only == 1);
    ApplyOptionLimits(options);
    FUZZ_CHECK(options.retry_count >= 0 && options.retry_count <= kRetryCountLimit);
    FUZZ_CHECK(options.delay_seconds >= 0 && options.delay_seconds <= kDelaySecondsLimit);

    // A null entry ends the list early, as the parser promises.
    if (argc > 2) {
        argv[2] = nullptr;
        DownloaderOptions early;
        const int shortened = ParseCommandLine(argc, argv.data(), early.product, early.file_name, early.version_only,
                                               early.retry_count, early.delay_seconds);
        FUZZ_CHECK(shortened >= -1 && shortened <= argc);
    }

    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::int32_t number = ParseLeadingNumber(arguments[i].data());
        const char* digits = arguments[i].data() + (arguments[i][0] == '+' || arguments[i][0] == '-');
        if (*digits < '0' || *digits > '9') FUZZ_CHECK(number == 0);
    }
    return 0;
}
