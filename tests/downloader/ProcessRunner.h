// Runs a program as a child process and collects what it wrote.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

struct ProcessResult {
    std::string out;
    std::string err;
    int exitCode = -1;      // -1 when the process did not exit by itself
    bool timedOut = false;  // killed after the bound
};

struct ProcessLaunch {
    std::vector<std::string> argv;  // argv[0] is the program's path
    // Variables set (or replaced) in the child's environment.
    std::vector<std::pair<std::string, std::string>> environment;
    std::string workingDirectory;  // empty: the test's own
    // A generous bound against a hung child, never a measure of speed.
    std::chrono::seconds bound{90};
};

ProcessResult RunProcess(const ProcessLaunch& launch);
