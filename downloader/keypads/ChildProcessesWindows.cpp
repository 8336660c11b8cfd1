// Windows: CreateProcess with the log file
// as standard output and standard error, and WaitForMultipleObjects for
// whichever child ends first. Paths and the command line go to the system
// in UTF-16, whatever the ANSI code page.
#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "ChildProcesses.h"
#include "QuotedArgument.h"
#include "common/Utf8Path.h"

namespace vexo::downloader {

namespace {

std::wstring CommandLine(const std::string& program, const std::vector<std::string>& arguments) {
    std::string line = QuotedArgument(program);
    for (const auto& argument : arguments) line += " " + QuotedArgument(argument);
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), wide.data(), length);
    return wide;
}

// The system's text usually ends in a full stop and a line break; both are cut so that it fits
// inside a longer message. A code without a text, such as 99999, gives "error 99999".
std::string SystemMessage(DWORD code) {
    char text[256];
    // Inserts are ignored because no values for a message's placeholders are passed.
    DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                    sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == '.')) --length;
    return length > 0 ? std::string(text, length) : "error " + std::to_string(code);
}

}  // namespace

std::string OwnExecutable(std::string& error) {
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length > 0 && length < MAX_PATH) return Utf8Name(std::filesystem::path(std::wstring(path, length)));
    error = "cannot tell this program's own path: " +
            (length == 0 ? SystemMessage(::GetLastError()) : std::string("path too long"));
    return {};
}

struct ChildProcesses::Platform {
    std::vector<HANDLE> children;  // null once reported
    std::size_t running = 0;
    DWORD creationFlags = 0;

    // The end of child, whose handle has been signalled.
    ChildEnd Ended(std::size_t child) {
        DWORD code = 0;
        const bool known = ::GetExitCodeProcess(children[child], &code) != 0;
        ::CloseHandle(children[child]);
        children[child] = nullptr;
        --running;
        return {child, known ? ChildEnd::Way::Exited : ChildEnd::Way::Lost, static_cast<int>(code)};
    }
};

// A process group of its own does not get the console's Ctrl-C.
ChildProcesses::ChildProcesses(Interrupts interrupts) : platform(std::make_unique<Platform>()) {
    if (interrupts == Interrupts::OnlyThisProgram) platform->creationFlags = CREATE_NEW_PROCESS_GROUP;
}

ChildProcesses::~ChildProcesses() {
    for (HANDLE child : platform->children) {
        if (child != nullptr) ::CloseHandle(child);
    }
}

std::optional<std::size_t> ChildProcesses::Start(const std::string& program, const std::vector<std::string>& arguments,
                                                 const std::string& logPath, std::string& error) {
    // Inheritable, so that the child writes into it; one thread starts the
    // children, so no other child inherits it by chance.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE log = ::CreateFileW(Utf8Path(logPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE) {
        error = "cannot create the log file " + logPath + ": " + SystemMessage(::GetLastError());
        return std::nullopt;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = log;
    startup.hStdError = log;
    std::wstring line = CommandLine(program, arguments);
    PROCESS_INFORMATION started{};
    const BOOL created = ::CreateProcessW(Utf8Path(program).c_str(), line.data(), nullptr, nullptr, TRUE,
                                          platform->creationFlags, nullptr, nullptr, &startup, &started);
    const DWORD cause = ::GetLastError();
    ::CloseHandle(log);
    if (!created) {
        ::DeleteFileW(Utf8Path(logPath).c_str());
        error = "cannot start " + program + ": " + SystemMessage(cause);
        return std::nullopt;
    }
    ::CloseHandle(started.hThread);
    platform->children.push_back(started.hProcess);
    ++platform->running;
    return platform->children.size() - 1;
}

ChildEnd ChildProcesses::WaitForNext() {
    std::vector<HANDLE> handles;
    std::vector<std::size_t> numbers;
    for (std::size_t child = 0; child < platform->children.size(); ++child) {
        if (platform->children[child] == nullptr) continue;
        handles.push_back(platform->children[child]);
        numbers.push_back(child);
    }
    // At most MAXIMUM_WAIT_OBJECTS at a time: beyond that, the groups in turn.
    const bool oneGroup = handles.size() <= MAXIMUM_WAIT_OBJECTS;
    for (std::size_t first = 0;;
         first = first + MAXIMUM_WAIT_OBJECTS < handles.size() ? first + MAXIMUM_WAIT_OBJECTS : 0) {
        const DWORD count = static_cast<DWORD>(std::min<std::size_t>(handles.size() - first, MAXIMUM_WAIT_OBJECTS));
        const DWORD woken = ::WaitForMultipleObjects(count, handles.data() + first, FALSE, oneGroup ? INFINITE : 50);
        if (woken >= WAIT_OBJECT_0 && woken < WAIT_OBJECT_0 + count)
            return platform->Ended(numbers[first + (woken - WAIT_OBJECT_0)]);
        if (woken == WAIT_FAILED) {
            // A handle that cannot be waited on: reported as lost rather than
            // waited for forever.
            const std::size_t child = numbers[first];
            ::CloseHandle(platform->children[child]);
            platform->children[child] = nullptr;
            --platform->running;
            return {child, ChildEnd::Way::Lost, 0};
        }
    }
}

std::optional<ChildEnd> ChildProcesses::TakeEnded() {
    for (std::size_t child = 0; child < platform->children.size(); ++child) {
        const HANDLE handle = platform->children[child];
        if (handle != nullptr && ::WaitForSingleObject(handle, 0) != WAIT_TIMEOUT) return platform->Ended(child);
    }
    return std::nullopt;
}

std::size_t ChildProcesses::running() const { return platform->running; }

}  // namespace vexo::downloader

namespace vexo::downloader {

void ChildProcesses::PassStopRequest(int) {}

}  // namespace vexo::downloader
