// Runs a program as a child process and collects what it wrote.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct ProcessResult {
    std::string out;
    std::string err;
    int exitCode = -1;      // -1 when the process did not exit by itself
    bool timedOut = false;  // killed after the bound
    bool killed = false;    // killed because killWhen said so
    int endSignal = 0;      // the signal that ended it, if one did
};

struct ProcessLaunch {
    std::vector<std::string> argv;  // argv[0] is the program's path
    // Variables set (or replaced) in the child's environment.
    std::vector<std::pair<std::string, std::string>> environment;
    std::string workingDirectory;  // empty: the test's own
    // The child's standard output is a pseudo-terminal (raw: bytes pass as
    // they are written) instead of a pipe, as when a person watches it.
    bool terminal = false;
    // Not 0: the child gives up root for this user and group before it starts.
    unsigned userId = 0;
    unsigned groupId = 0;
    // A generous bound against a hung child, never a measure of speed.
    std::chrono::seconds bound{90};
    // Asked every few milliseconds while the child runs: true kills it at
    // once, as a user interrupting a run would.
    std::function<bool()> killWhen;
    // Linux only. Asked every few milliseconds while the child runs: a
    // signal number other than 0 is sent to the child at once (to its
    // process group with ownGroup), as a person pressing Ctrl-C sends SIGINT.
    std::function<int()> signalWhen;
    // The child leads a process group of its own, as a program started from
    // a shell does.
    bool ownGroup = false;
    // Asked as often: true closes the reading end of the child's standard
    // output, as a reader that stops early does; its writes fail from then on.
    std::function<bool()> closeOutputWhen;
};

ProcessResult RunProcess(const ProcessLaunch& launch);
