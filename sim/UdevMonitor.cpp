// libudev's monitor of device events, answered for the virtual keypads of
// VEXO_SIM_STATE: a program that listens for hidraw events hears a keypad
// leave and come back as udev's own monitor tells it, "remove" when the
// keypad leaves the bus (unplugged, or re-enumerating) and "add" when it is
// back, each for the hidraw node named by its state file's file name. The
// library looks at the listed keypads every few milliseconds on a thread of
// the monitor's own and queues an event for each change; the monitor's file
// descriptor is readable while events wait, as a netlink socket is. Without
// VEXO_SIM_STATE every call goes to the real libudev.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#pragma GCC visibility push(default)
#include <libudev.h>
#pragma GCC visibility pop

#include "StateList.h"
#include "UdevDevices.h"

namespace {

constexpr auto kLookEvery = std::chrono::milliseconds(5);

struct VirtualMonitor {
    std::vector<std::string> paths;  // the listed keypads
    int readable = -1;               // the read end of the pipe: one byte per queued event
    int wake = -1;                   // its write end
    std::mutex queueLock;
    std::deque<std::pair<std::string, std::string>> events;  // action, state file path; under queueLock
    std::atomic<bool> running{false};
    std::thread watcher;
    int references = 1;

    void Queue(const char* action, const std::string& path) {
        {
            std::lock_guard<std::mutex> lock(queueLock);
            events.emplace_back(action, path);
        }
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake, &byte, 1);
    }

    // A change of presence or of enumeration is what udev reports: the node
    // goes, and a new one comes.
    void Watch() {
        std::vector<vexosim::BusPresence> seen;
        for (const std::string& path : paths) seen.push_back(vexosim::PresenceOf(path));
        while (running) {
            std::this_thread::sleep_for(kLookEvery);
            for (std::size_t i = 0; i < paths.size(); ++i) {
                const vexosim::BusPresence now = vexosim::PresenceOf(paths[i]);
                if (now == seen[i]) continue;
                if (seen[i].present) Queue("remove", paths[i]);
                if (now.present) Queue("add", paths[i]);
                seen[i] = now;
            }
        }
    }
};

std::mutex monitorsLock;
std::vector<VirtualMonitor*> monitors;  // those handed out; under monitorsLock

VirtualMonitor* Virtual(const udev_monitor* monitor) {
    std::lock_guard<std::mutex> lock(monitorsLock);
    for (VirtualMonitor* own : monitors)
        if (reinterpret_cast<const udev_monitor*>(own) == monitor) return own;
    return nullptr;
}

template <class Function>
Function* Real(const char* name) {
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

std::string FileNameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

}  // namespace

extern "C" {

udev_monitor* udev_monitor_new_from_netlink(udev* context, const char* name) {
    std::vector<std::string> paths = vexosim::StatePaths();
    if (paths.empty()) {
        using Function = udev_monitor*(udev*, const char*);
        Function* real = Real<Function>("udev_monitor_new_from_netlink");
        return real != nullptr ? real(context, name) : nullptr;
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return nullptr;
    auto* own = new VirtualMonitor;
    own->paths = std::move(paths);
    own->readable = ends[0];
    own->wake = ends[1];
    std::lock_guard<std::mutex> lock(monitorsLock);
    monitors.push_back(own);
    return reinterpret_cast<udev_monitor*>(own);
}

int udev_monitor_filter_add_match_subsystem_devtype(udev_monitor* monitor, const char* subsystem, const char* devtype) {
    // Only hidraw nodes are virtual; a filter for them lets all through.
    if (Virtual(monitor) != nullptr) return 0;
    using Function = int(udev_monitor*, const char*, const char*);
    Function* real = Real<Function>("udev_monitor_filter_add_match_subsystem_devtype");
    return real != nullptr ? real(monitor, subsystem, devtype) : -ENOSYS;
}

int udev_monitor_enable_receiving(udev_monitor* monitor) {
    if (VirtualMonitor* own = Virtual(monitor)) {
        if (!own->running.exchange(true)) own->watcher = std::thread([own] { own->Watch(); });
        return 0;
    }
    using Function = int(udev_monitor*);
    Function* real = Real<Function>("udev_monitor_enable_receiving");
    return real != nullptr ? real(monitor) : -ENOSYS;
}

int udev_monitor_get_fd(udev_monitor* monitor) {
    if (VirtualMonitor* own = Virtual(monitor)) return own->readable;
    using Function = int(udev_monitor*);
    Function* real = Real<Function>("udev_monitor_get_fd");
    return real != nullptr ? real(monitor) : -ENOSYS;
}

// As the real one on its non-blocking socket: null when no event waits.
udev_device* udev_monitor_receive_device(udev_monitor* monitor) {
    if (VirtualMonitor* own = Virtual(monitor)) {
        char byte = 0;
        if (::read(own->readable, &byte, 1) != 1) return nullptr;
        std::pair<std::string, std::string> event;
        {
            std::lock_guard<std::mutex> lock(own->queueLock);
            if (own->events.empty()) return nullptr;
            event = own->events.front();
            own->events.pop_front();
        }
        return vexosim::HandEventDevice(FileNameOf(event.second), event.first);
    }
    using Function = udev_device*(udev_monitor*);
    Function* real = Real<Function>("udev_monitor_receive_device");
    return real != nullptr ? real(monitor) : nullptr;
}

udev_monitor* udev_monitor_unref(udev_monitor* monitor) {
    if (VirtualMonitor* own = Virtual(monitor)) {
        {
            std::lock_guard<std::mutex> lock(monitorsLock);
            if (--own->references > 0) return nullptr;
            std::erase(monitors, own);
        }
        own->running = false;
        if (own->watcher.joinable()) own->watcher.join();
        ::close(own->readable);
        ::close(own->wake);
        delete own;
        return nullptr;
    }
    using Function = udev_monitor*(udev_monitor*);
    Function* real = Real<Function>("udev_monitor_unref");
    return real != nullptr ? real(monitor) : nullptr;
}

udev_monitor* udev_monitor_ref(udev_monitor* monitor) {
    if (VirtualMonitor* own = Virtual(monitor)) {
        std::lock_guard<std::mutex> lock(monitorsLock);
        ++own->references;
        return monitor;
    }
    using Function = udev_monitor*(udev_monitor*);
    Function* real = Real<Function>("udev_monitor_ref");
    return real != nullptr ? real(monitor) : nullptr;
}

}  // extern "C"
