#include "VexoApi.h"

#include <chrono>

#include "Console.h"
#include "Guard.h"
#include "Link.h"

using namespace std::chrono_literals;

namespace {

constexpr auto kWorkerStopBound = 1000ms;

}  // namespace

VexoApi::Link::Link() = default;

VexoApi::Link::~Link() {
    ReleaseDevice();
    delete reply.exchange(nullptr);
}

VexoApi::VexoApi() {
    vexo::Print("called constructer\r\n");
    link = std::make_shared<Link>();
}

VexoApi::~VexoApi() {
    vexo::Print("Dispose \r\n");
    bool workerLetGo = false;
    if (link->workerThread.joinable()) {
        link->running = 0;
        link->DropQueuedCommands();
        link->commandEvent.Signal();
        if (link->WaitForWorkerEnd(kWorkerStopBound)) {
            link->workerThread.join();
        } else {
            // Never end a thread forcibly: the overrunning worker keeps its
            // share of the link and releases the device when it ends.
            link->workerThread.detach();
            workerLetGo = true;
        }
        vexo::Print("Dispose 1\r\n");
    }
    vexo::Print("Dispose 2\r\n");
    vexo::Print("Dispose 3\r\n");
    if (workerLetGo) return;

    link->CloseDevice();
    if (link->currentIncoming) {
        vexo::Print("Dispose 4\r\n");
        link->currentIncoming.reset();
    }
    if (std::unique_ptr<vexo::DeviceReply> undelivered = link->TakeReply()) {
        vexo::Print("Dispose 5\r\n");
    }
}

bool VexoApi::InitialiseOvrinUSBDevice(int vid, int pid) {
    // An object connects once: a second call must not race the worker for
    // the device, so it only reports the state.
    if (link->workerThread.joinable()) return link->connectionState == Link::kConnected;
    link->vendorId = vid;
    link->productId = pid;
    vexo::Print("vid %d pid %d\r\n", vid, pid);
    return vexo::GuardBool(link->lastError, [&] {
        const bool opened = link->OpenDevice();
        if (opened) {
            vexo::Print("Connected\r\n");
            link->connectionState = Link::kConnected;
        } else {
            vexo::Print("Not connected\r\n");
            link->connectionState = Link::kDisconnected;
        }
        link->StartWorker(link);
        return opened;
    });
}
