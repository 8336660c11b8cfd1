// Windows: the child made with CreateProcess, its standard output and error
// drained by a thread each, so that neither pipe fills while it runs.
#include <windows.h>

#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <stdexcept>
#include <thread>
#include <utility>

#include "ProcessRunner.h"
#include "keypads/QuotedArgument.h"

namespace {

// Variable names are case-insensitive; the block is sorted as Windows wants it.
struct NameOrder {
    // Two names count as equal when neither sorts before the other, so "Path" and "PATH" are one
    // key. The casts matter because toupper is undefined for negative char values.
    bool operator()(const std::string& a, const std::string& b) const {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return std::toupper(static_cast<unsigned char>(x)) < std::toupper(static_cast<unsigned char>(y));
        });
    }
};

// Builds the form CreateProcess expects: each entry ends with a zero byte and one more ends the
// block, as in "A=1\0B=2\0\0". Values of the launch replace inherited ones.
std::string EnvironmentBlock(const ProcessLaunch& launch) {
    std::map<std::string, std::string, NameOrder> variables;
    char* const current = ::GetEnvironmentStringsA();
    for (const char* entry = current; *entry != '\0'; entry += std::strlen(entry) + 1) {
        const std::string text = entry;
        // For "=C:=C:\work" the search from index 1 finds the '=' at index 3, which gives the name
        // "=C:".
        const auto equals = text.find('=', 1);  // names of drive folders start with '='
        if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    ::FreeEnvironmentStringsA(current);
    for (const auto& [name, value] : launch.environment) variables[name] = value;
    std::string block;
    for (const auto& [name, value] : variables) block += name + "=" + value + '\0';
    return block + '\0';
}

// The tests' texts are UTF-8; the child gets them as a person's command line
// reaches a program, in UTF-16.
std::wstring Wide(const std::string& text) {
    // The first call only measures. The length is passed explicitly, so no terminating zero is
    // counted, and an empty text gives an empty result.
    const int units = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), units);
    return wide;
}

// Closes its handle at the end of the scope, also when an exception leaves RunProcess. It must not
// be copied, or both copies would close the same handle.
struct Handle {
    HANDLE value = nullptr;
    ~Handle() {
        if (value != nullptr && value != INVALID_HANDLE_VALUE) ::CloseHandle(value);
    }
};

// A pipe whose write end the child inherits.
void MakePipe(Handle& read, Handle& write) {
    // TRUE makes both ends inheritable, so the read end is taken out again below; only the write
    // end is meant for the child.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    if (!::CreatePipe(&read.value, &write.value, &inherit, 0) ||
        !::SetHandleInformation(read.value, HANDLE_FLAG_INHERIT, 0)) {
        throw std::runtime_error("CreatePipe failed: " + std::to_string(::GetLastError()));
    }
}

// Ends when ReadFile fails, which happens once the last write end is closed. Until the thread is
// joined, sink belongs to it alone.
void Drain(HANDLE pipe, std::string& sink) {
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) sink.append(buffer, got);
}

}  // namespace

ProcessResult RunProcess(const ProcessLaunch& launch) {
    if (launch.userId != 0) throw std::invalid_argument("RunProcess: no other user on Windows");
    std::string narrowCommandLine;
    // Windows passes one command line instead of a list, so each argument is quoted for the child
    // to split it back as given.
    for (const auto& argument : launch.argv)
        narrowCommandLine += (narrowCommandLine.empty() ? "" : " ") + vexo::downloader::QuotedArgument(argument);
    // Not const, because CreateProcessW may write into this buffer.
    std::wstring commandLine = Wide(narrowCommandLine);
    std::string environment = EnvironmentBlock(launch);

    Handle outRead, outWrite, errRead, errWrite;
    MakePipe(outRead, outWrite);
    MakePipe(errRead, errWrite);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = INVALID_HANDLE_VALUE;
    startup.hStdOutput = outWrite.value;
    startup.hStdError = errWrite.value;
    PROCESS_INFORMATION process{};
    const std::wstring workingDirectory = Wide(launch.workingDirectory);
    // The handles are inherited because of TRUE. The flags are 0, which tells Windows that the
    // environment block holds narrow characters, as EnvironmentBlock builds it. An empty working
    // directory becomes null, so the child starts in the parent's.
    if (!::CreateProcessW(Wide(launch.argv.at(0)).c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                          environment.data(), workingDirectory.empty() ? nullptr : workingDirectory.c_str(), &startup,
                          &process)) {
        throw std::runtime_error("CreateProcess " + launch.argv[0] + " failed: " + std::to_string(::GetLastError()));
    }
    Handle child{process.hProcess};
    Handle thread{process.hThread};
    // Only the child holds the write ends now: its end closes the pipes.
    ::CloseHandle(std::exchange(outWrite.value, nullptr));
    ::CloseHandle(std::exchange(errWrite.value, nullptr));

    ProcessResult result;
    // std::ref is needed because std::thread copies its arguments; the readers fill result
    // directly.
    std::thread outReader(Drain, outRead.value, std::ref(result.out));
    std::thread errReader(Drain, errRead.value, std::ref(result.err));
    const auto deadline = std::chrono::steady_clock::now() + launch.bound;
    constexpr DWORD kKillCheckMs = 10;
    // The wait of 10 ms also sets the pace at which the bound and killWhen are checked. The bound
    // comes first, so a run past it counts as timed out without asking killWhen.
    while (::WaitForSingleObject(child.value, kKillCheckMs) == WAIT_TIMEOUT) {
        if (std::chrono::steady_clock::now() > deadline) {
            result.timedOut = true;
        } else if (launch.killWhen && launch.killWhen()) {
            result.killed = true;
        } else {
            continue;
        }
        ::TerminateProcess(child.value, 1);
        ::WaitForSingleObject(child.value, INFINITE);
        break;
    }
    // The joins come after the child's end, when the readers take what is left in the pipes, and
    // before result is returned.
    outReader.join();
    errReader.join();
    DWORD exitCode = 0;
    // A terminated child ends with code 1, but keeps -1 here so that it cannot be mistaken for a
    // regular exit.
    if (!result.timedOut && !result.killed && ::GetExitCodeProcess(child.value, &exitCode)) {
        result.exitCode = static_cast<int>(exitCode);
    }
    return result;
}
