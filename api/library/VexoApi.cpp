#include "VexoApi.h"

#include <chrono>
#include <cstdarg>

#include "console/Console.h"
#include "ExceptionBarrier.h"
#include "Connection.h"

using namespace std::chrono_literals;

namespace {

constexpr auto kWorkerStopBound = 1000ms;

}  // namespace

VexoApi::Connection::Connection(LineOutput output) : lineOutput(output) {}

void VexoApi::Connection::Say(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    if (lineOutput == LineOutput::kStandardOutput) {
        vexo::PrintArguments(format, arguments);
    } else {
        vexo::PrintToSetSink(format, arguments);
    }
    va_end(arguments);
}

VexoApi::Connection::~Connection() {
    ReleaseDevice();
    delete reply.exchange(nullptr);
}

VexoApi::VexoApi() : VexoApi(LineOutput::kStandardOutput) {}

VexoApi::VexoApi(LineOutput lineOutput) {
    // The connection holds where the lines go, so it comes first; only
    // memory can fail here, and then nothing is printed.
    connection = std::make_shared<Connection>(lineOutput);
    connection->Say("called constructer\r\n");
}

VexoApi::~VexoApi() {
    connection->Say("Dispose \r\n");
    // A turn still held goes back now: a Windows mutex would stay its
    // thread's until that thread ends.
    if (connection->turnsHeld > 0) {
        connection->turnsHeld = 1;
        connection->GiveTurn();
    }
    bool workerLetGo = false;
    if (connection->workerThread.joinable()) {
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
        connection->Say("Dispose 1\r\n");
    }
    connection->Say("Dispose 2\r\n");
    connection->Say("Dispose 3\r\n");
    if (workerLetGo) return;

    connection->CloseDevice();
    if (connection->currentIncoming) {
        connection->Say("Dispose 4\r\n");
        connection->currentIncoming.reset();
    }
    if (std::unique_ptr<vexo::DeviceReply> undelivered = connection->TakeReply()) {
        connection->Say("Dispose 5\r\n");
    }
}

bool VexoApi::InitialiseOvrinUSBDevice(int vid, int pid) { return Initialise(vid, pid, std::nullopt); }

bool VexoApi::InitialiseOvrinUSBDeviceAtPath(int vid, int pid, const char* path) {
    if (path == nullptr) {
        connection->lastError = INVALID_PARAMETER;
        return false;
    }
    return vexo::GuardBool(connection->lastError, [&] { return Initialise(vid, pid, std::string(path)); });
}

bool VexoApi::Initialise(int vid, int pid, std::optional<std::string> path) {
    // An object connects once: a second call must not race the worker for
    // the device, so it only reports the state.
    if (connection->workerThread.joinable()) return connection->connectionState == Connection::kConnected;
    connection->vendorId = vid;
    connection->productId = pid;
    connection->devicePath = std::move(path);
    connection->Say("vid %d pid %d\r\n", vid, pid);
    return vexo::GuardBool(connection->lastError, [&] {
        const bool opened = connection->OpenDevice();
        if (opened) {
            connection->Say("Connected\r\n");
            connection->connectionState = Connection::kConnected;
        } else {
            connection->Say("Not connected\r\n");
            connection->connectionState = Connection::kDisconnected;
        }
        connection->StartWorker(connection);
        return opened;
    });
}
