#include "platform/InterruptSignal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace platform {
namespace {

std::atomic<int> g_firstSignal{0};
std::atomic<CManualResetEvent*> g_pStopEvent{nullptr};
// The handler may not take the event's mutex; it wakes a thread that does.
int g_wakeUp[2] = {-1, -1};

void OnInterrupt(int signal) {
    int expected = 0;
    bool first = g_firstSignal.compare_exchange_strong(expected, signal);
    if (!first || g_pStopEvent.load() == nullptr) _exit(128 + signal);
    char byte = 1;
    if (write(g_wakeUp[1], &byte, 1) != 1) _exit(128 + signal);
}

void SetStopEventOnWakeUp() {
    char byte = 0;
    while (read(g_wakeUp[0], &byte, 1) != 1) {}
    g_pStopEvent.load()->Set();
}

}  // namespace

void WatchInterrupts() {
    if (pipe2(g_wakeUp, O_CLOEXEC) != 0) return;  // without it the signals keep their default: they end the process
    std::thread(&SetStopEventOnWakeUp).detach();
    struct sigaction action {};
    action.sa_handler = &OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void StopOnInterrupt(CManualResetEvent& event) { g_pStopEvent.store(&event); }

int ReceivedInterrupt() { return g_firstSignal.load(); }

}  // namespace platform
