// Linux (POSIX): posix_spawn with the log file on descriptors 1
// and 2, and waitpid for whichever child ends first.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <limits.h>

#include <mutex>

#include "ChildProcesses.h"

// The C runtime's environment array, which Spawn passes on so that each child gets this program's
// environment.
extern char** environ;

namespace vexo::downloader {

namespace {

// The pointers aim into the strings of arguments, so that vector must stay alive and unchanged
// until posix_spawn has returned. Two arguments give three entries, as the array has to end in a
// null pointer.
std::vector<char*> ArgumentPointers(std::vector<std::string>& arguments) {
    std::vector<char*> pointers;
    for (auto& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    return pointers;
}

// posix_spawn with both output descriptors on the log; in a process group
// of its own (which the terminal's Ctrl-C does not reach) when ownGroup. No
// signal blocked and the stop signals at their defaults, whatever this
// program holds of them.
int Spawn(const std::string& program, int log, std::vector<std::string>& arguments, bool ownGroup, pid_t& child) {
    posix_spawn_file_actions_t actions;
    int result = ::posix_spawn_file_actions_init(&actions);
    if (result != 0) return result;
    posix_spawnattr_t attributes;
    result = ::posix_spawnattr_init(&attributes);
    if (result != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        return result;
    }
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, signal);
    result = ::posix_spawnattr_setflags(&attributes, static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                                                        (ownGroup ? POSIX_SPAWN_SETPGROUP : 0)));
    if (result == 0) result = ::posix_spawnattr_setsigmask(&attributes, &none);
    if (result == 0) result = ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    if (result == 0 && ownGroup) result = ::posix_spawnattr_setpgroup(&attributes, 0);
    if (result == 0) result = ::posix_spawn_file_actions_adddup2(&actions, log, STDOUT_FILENO);
    if (result == 0) result = ::posix_spawn_file_actions_adddup2(&actions, log, STDERR_FILENO);
    std::vector<char*> pointers = ArgumentPointers(arguments);
    if (result == 0) result = ::posix_spawn(&child, program.c_str(), &actions, &attributes, pointers.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    return result;
}

}  // namespace

std::string OwnExecutable(std::string& error) {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    // readlink adds no terminating zero and cuts a long path without notice, so a length that
    // fills the whole buffer is taken as too long.
    if (length > 0 && static_cast<std::size_t>(length) < sizeof path) {
        return std::string(path, static_cast<std::size_t>(length));
    }
    error = std::string("cannot read /proc/self/exe: ") + (length < 0 ? std::strerror(errno) : "path too long");
    return {};
}

struct ChildProcesses::Platform {
    mutable std::mutex lock;      // over children and running: PassStopRequest reads them from another thread
    std::vector<pid_t> children;  // 0 once reported
    std::size_t running = 0;
    bool ownGroups = false;

    // The end of the child that waitpid reported with status.
    std::optional<ChildEnd> Reported(pid_t ended, int status) {
        const std::lock_guard<std::mutex> guard(lock);
        for (std::size_t child = 0; child < children.size(); ++child) {
            if (children[child] != ended) continue;
            children[child] = 0;
            --running;
            if (WIFEXITED(status)) return ChildEnd{child, ChildEnd::Way::Exited, WEXITSTATUS(status)};
            if (WIFSIGNALED(status)) return ChildEnd{child, ChildEnd::Way::Signalled, WTERMSIG(status)};
            return ChildEnd{child, ChildEnd::Way::Lost, 0};
        }
        return std::nullopt;
    }
};

// A SIGCHLD ignored by whoever started this program would have the system
// reap the children unseen; their exit codes are the results.
ChildProcesses::ChildProcesses(Interrupts interrupts) : platform(std::make_unique<Platform>()) {
    platform->ownGroups = interrupts == Interrupts::OnlyThisProgram;
    std::signal(SIGCHLD, SIG_DFL);
}

ChildProcesses::~ChildProcesses() = default;

std::optional<std::size_t> ChildProcesses::Start(const std::string& program, const std::vector<std::string>& arguments,
                                                 const std::string& logPath, std::string& error) {
    const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (log < 0) {
        error = "cannot create the log file " + logPath + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    pid_t child = 0;
    const int result = Spawn(program, log, argv, platform->ownGroups, child);
    ::close(log);
    if (result != 0) {
        ::unlink(logPath.c_str());
        error = "cannot start " + program + ": " + std::strerror(result);
        return std::nullopt;
    }
    const std::lock_guard<std::mutex> guard(platform->lock);
    platform->children.push_back(child);
    ++platform->running;
    return platform->children.size() - 1;
}

ChildEnd ChildProcesses::WaitForNext() {
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(-1, &status, 0);
        if (ended < 0 && errno == EINTR) continue;
        if (ended < 0) break;
        if (const std::optional<ChildEnd> end = platform->Reported(ended, status)) return *end;
    }
    // waitpid knows no child of ours any more: the first unreported one is
    // reported as lost rather than waited for forever.
    const std::lock_guard<std::mutex> guard(platform->lock);
    for (std::size_t child = 0; child < platform->children.size(); ++child) {
        if (platform->children[child] == 0) continue;
        platform->children[child] = 0;
        --platform->running;
        return {child, ChildEnd::Way::Lost, 0};
    }
    return {};
}

std::optional<ChildEnd> ChildProcesses::TakeEnded() {
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(-1, &status, WNOHANG);
        if (ended < 0 && errno == EINTR) continue;
        if (ended <= 0) return std::nullopt;
        if (const std::optional<ChildEnd> end = platform->Reported(ended, status)) return end;
    }
}

std::size_t ChildProcesses::running() const {
    const std::lock_guard<std::mutex> guard(platform->lock);
    return platform->running;
}

void ChildProcesses::PassStopRequest(int signal) {
    const std::lock_guard<std::mutex> guard(platform->lock);
    for (const pid_t child : platform->children)
        if (child != 0) ::kill(child, signal);
}

}  // namespace vexo::downloader
