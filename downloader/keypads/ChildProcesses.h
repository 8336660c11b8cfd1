// Programs started as child processes, each with its standard output and
// standard error in a log file of its own, and their ends collected in the
// order in which they come. One implementation per platform. For one
// thread, but PassStopRequest.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexo::downloader {

// How a child ended.
struct ChildEnd {
    enum class Way {
        Exited,     // code: its exit code
        Signalled,  // code: the signal's number
        Lost,       // the system cannot tell how it ended
    };
    std::size_t child = 0;  // its number, as Start gave it
    Way way = Way::Lost;
    int code = 0;
};

// The path of this program's own executable; empty, with the reason in
// error, when the system cannot tell.
std::string OwnExecutable(std::string& error);

class ChildProcesses {
public:
    // Whether the console's Ctrl-C reaches the children too (it does in a
    // terminal's foreground job) or only this program, which then decides.
    enum class Interrupts { Shared, OnlyThisProgram };

    explicit ChildProcesses(Interrupts interrupts = Interrupts::Shared);
    // Releases what it holds of the children; it neither waits for nor ends
    // those still running.
    ~ChildProcesses();
    ChildProcesses(const ChildProcesses&) = delete;
    ChildProcesses& operator=(const ChildProcesses&) = delete;

    // Starts program with arguments (those after the program name), its
    // standard input inherited and its standard output and standard error
    // going to logPath, a file it creates (an existing file is never
    // replaced). Returns the child's number, counted from 0 in the order of
    // the starts; nothing when it did not start, with the reason in error and
    // no log file left behind.
    std::optional<std::size_t> Start(const std::string& program, const std::vector<std::string>& arguments,
                                     const std::string& logPath, std::string& error);

    // Waits until a started child ends that has not been reported yet, and
    // reports it. Only while running() is not 0.
    ChildEnd WaitForNext();

    // A started child that has ended and was not reported yet; nothing,
    // without waiting, when none has.
    std::optional<ChildEnd> TakeEnded();

    // Started children not reported yet.
    std::size_t running() const;

    // Passes a request to stop (its signal's number) on to every child that
    // runs, so that each stops where its keypad is safe. May be called from
    // any thread. On Windows nothing is passed on: children of their own
    // process groups run their updates to the end.
    void PassStopRequest(int signal);

private:
    struct Platform;
    std::unique_ptr<Platform> platform;
};

}  // namespace vexo::downloader
