// Ctrl-C and SIGTERM (on Windows Ctrl-C, Ctrl-Break and the console's
// closing), counted for a program that ends in its own time instead of at
// once. One implementation per platform.
#pragma once

namespace vexo::downloader {

// From now on the requests are counted, and no longer end the program.
void CountStopRequests();

// How many have come so far.
int StopRequests();

}  // namespace vexo::downloader
