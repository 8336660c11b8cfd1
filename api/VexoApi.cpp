/*
 * Carries one connection from creation to shutdown. Construction only allocates the shared state;
 * Initialise records the target, tries one open and starts the worker, which works on that state
 * from then on. The destructor stops the worker before touching the device, and leaves all cleanup
 * to it when it overruns.
 */
#include "VexoApi.h"

#include <chrono>

#include "Console.h"
#include "ExceptionBarrier.h"
#include "Connection.h"

using namespace std::chrono_literals;

namespace {

constexpr auto kWorkerStopBound = 1000ms;

}  // namespace

VexoApi::Connection::Connection() = default;

VexoApi::Connection::~Connection() {
    ReleaseDevice();
    // The slot holds an owning raw pointer, so a reply nobody took must be deleted here.
    delete reply.exchange(nullptr);
}

VexoApi::VexoApi() {
    vexo::Print("called constructer\r\n");
    connection = std::make_shared<Connection>();
}

VexoApi::~VexoApi() {
    vexo::Print("Dispose \r\n");
    bool workerLetGo = false;
    if (connection->workerThread.joinable()) {
        // Cleared before the signal, so that the worker it wakes sends nothing more and leaves its
        // loop.
        connection->running = 0;
        connection->DropQueuedCommands();
        connection->commandEvent.Signal();
        if (connection->WaitForWorkerEnd(kWorkerStopBound)) {
            connection->workerThread.join();
        } else {
            // Never end a thread forcibly: the overrunning worker keeps its
            // share of the connection and releases the device when it ends.
            connection->workerThread.detach();
            workerLetGo = true;
        }
        vexo::Print("Dispose 1\r\n");
    }
    vexo::Print("Dispose 2\r\n");
    vexo::Print("Dispose 3\r\n");
    // A detached worker may still be using the device and the incoming message, so none of the
    // steps below may run.
    if (workerLetGo) return;

    connection->CloseDevice();
    if (connection->currentIncoming) {
        vexo::Print("Dispose 4\r\n");
        connection->currentIncoming.reset();
    }
    if (std::unique_ptr<vexo::DeviceReply> undelivered = connection->TakeReply()) {
        vexo::Print("Dispose 5\r\n");
    }
}

bool VexoApi::InitialiseOvrinUSBDevice(int vid, int pid) { return Initialise(vid, pid, std::nullopt); }

bool VexoApi::InitialiseOvrinUSBDeviceAtPath(int vid, int pid, const char* path) {
    if (path == nullptr) {
        connection->lastError = INVALID_PARAMETER;
        return false;
    }
    // Copying the path can throw before Initialise reaches its own guard, so the copy is made
    // inside this one.
    return vexo::GuardBool(connection->lastError, [&] { return Initialise(vid, pid, std::string(path)); });
}

bool VexoApi::Initialise(int vid, int pid, std::optional<std::string> path) {
    // An object connects once: a second call must not race the worker for
    // the device, so it only reports the state.
    if (connection->workerThread.joinable()) return connection->connectionState == Connection::kConnected;
    // Set before the worker exists, because it reads them without a lock at every reopening.
    connection->vendorId = vid;
    connection->productId = pid;
    connection->devicePath = std::move(path);
    vexo::Print("vid %d pid %d\r\n", vid, pid);
    return vexo::GuardBool(connection->lastError, [&] {
        const bool opened = connection->OpenDevice();
        if (opened) {
            vexo::Print("Connected\r\n");
            connection->connectionState = Connection::kConnected;
        } else {
            vexo::Print("Not connected\r\n");
            connection->connectionState = Connection::kDisconnected;
        }
        // Comes after the state is set: the worker's loop chooses by it between reopening and
        // serving commands.
        connection->StartWorker(connection);
        return opened;
    });
}
