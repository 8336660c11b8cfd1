// Windows: no device notifications without a window or a service; the wait
// is the poll's interval, and the station looks at the list after it.
#include <windows.h>

#include "KeypadArrivals.h"

namespace vexo::downloader {

struct KeypadArrivals::Platform {};

KeypadArrivals::KeypadArrivals() : platform(std::make_unique<Platform>()) {}

KeypadArrivals::~KeypadArrivals() = default;

void KeypadArrivals::Wait(std::chrono::milliseconds timeout) { ::Sleep(static_cast<DWORD>(timeout.count())); }

}  // namespace vexo::downloader
