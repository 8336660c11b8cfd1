#include "ProcessRunner.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <stdexcept>

extern char** environ;

namespace {

// Starts from the parent's variables and lets those of the launch replace them. The map keeps one
// entry per name, so the child never sees two values for one variable; entries without '=' are
// dropped.
std::vector<std::string> ChildEnvironment(const ProcessLaunch& launch) {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string::npos) {
            variables[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    for (const auto& [name, value] : launch.environment) {
        variables[name] = value;
    }
    std::vector<std::string> result;
    for (const auto& [name, value] : variables) {
        result.push_back(name + "=" + value);
    }
    return result;
}

// The pointers lead into the strings of texts, which must outlive them and stay unchanged. The
// null at the end is how execve finds the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// A pseudo-terminal in place of a pipe: [0] the master, read here, [1] the
// slave, the child's standard output. Raw, so that no byte is changed.
bool OpenRawTerminal(int ends[2]) {
    termios raw{};
    // Without raw mode the terminal would turn each "\n" of the child into "\r\n", and exact
    // comparisons would fail.
    cfmakeraw(&raw);
    if (openpty(&ends[0], &ends[1], nullptr, &raw, nullptr) != 0) return false;
    fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    fcntl(ends[1], F_SETFD, FD_CLOEXEC);
    return true;
}

}  // namespace

ProcessResult RunProcess(const ProcessLaunch& launch) {
    // Everything the child needs is prepared before the fork.
    std::vector<std::string> arguments = launch.argv;
    std::vector<std::string> environment = ChildEnvironment(launch);
    std::vector<char*> argumentPointers = Pointers(arguments);
    std::vector<char*> environmentPointers = Pointers(environment);

    int outPipe[2];
    int errPipe[2];
    if (launch.terminal ? !OpenRawTerminal(outPipe) : pipe2(outPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("standard output: ") + std::strerror(errno));
    }
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    }
    if (child == 0) {
        if (launch.ownGroup) setpgid(0, 0);
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        if (!launch.workingDirectory.empty() && chdir(launch.workingDirectory.c_str()) != 0) {
            _exit(126);
        }
        if (launch.userId != 0 &&
            (setgroups(0, nullptr) != 0 || setgid(launch.groupId) != 0 || setuid(launch.userId) != 0)) {
            _exit(125);
        }
        execve(argumentPointers[0], argumentPointers.data(), environmentPointers.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);

    ProcessResult result;
    const auto deadline = std::chrono::steady_clock::now() + launch.bound;
    pollfd streams[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            kill(child, SIGKILL);
            break;
        }
        if (launch.killWhen && launch.killWhen()) {
            result.killed = true;
            kill(child, SIGKILL);
            break;
        }
        if (launch.signalWhen) {
            if (const int signal = launch.signalWhen(); signal != 0) kill(launch.ownGroup ? -child : child, signal);
        }
        if (launch.closeOutputWhen && streams[0].fd >= 0 && launch.closeOutputWhen()) {
            close(streams[0].fd);
            streams[0].fd = -1;
            --open;
        }
        constexpr long kKillCheckMs = 10;
        const bool asking = launch.killWhen || launch.signalWhen || launch.closeOutputWhen;
        const long wait = asking ? std::min<long>(left.count(), kKillCheckMs) : left.count();
        const int ready = poll(streams, 2, static_cast<int>(wait));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (streams[i].fd < 0 || (streams[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                continue;
            }
            char buffer[65536];
            const ssize_t got = read(streams[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close(streams[i].fd);
                streams[i].fd = -1;
                --open;
            }
        }
    }
    for (const auto& stream : streams) {
        if (stream.fd >= 0) {
            close(stream.fd);
        }
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!result.timedOut && !result.killed && WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) result.endSignal = WTERMSIG(status);
    return result;
}
