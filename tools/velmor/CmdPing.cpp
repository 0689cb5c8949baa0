// `velmor ping`: the launcher's echo-time measurement of one game server.
#include <cstdio>

#include "launcher/core/Pinger.h"
#include "tools/velmor/Command.h"

namespace {

// Each request waits up to a second for its answer.
constexpr uint64_t kMaxCount = 100;

// Sends count echo requests to HOST through CPinger, then prints the stored result and the span of
// echo counters this run used.
int RunPing(const std::vector<std::string>& args) {
    CCommandLine line(args, {{"--count", "N"}});
    // The count is limited to 1 through 100 and defaults to 1.
    uint32_t count = static_cast<uint32_t>(line.Number("--count", 1, kMaxCount, 1));
    const std::string host = line.Operands({"HOST"})[0];
    // The -1 start value is what Ping finds in the atomic; Ping stores its outcome into it.
    std::atomic<int64_t> result{-1};
    // The counter is read before pinging so the printed span starts at this run's first request.
    uint16_t first = CPinger::NextEchoCounter();
    EchoOutcome outcome = CPinger().Ping(count, host, result);
    // NotMeasured is the only outcome that gives exit 1. Both an answer and no answer count as
    // success.
    if (outcome == EchoOutcome::NotMeasured) {
        std::fprintf(stderr, "velmor ping: %s: not measured (no ICMP socket, or the name does not resolve)\n",
                     host.c_str());
        return kExitFailed;
    }
    // Told from the stored value, as the launcher's list tells it.
    std::string shown = result == kPingNoAnswer ? "no answer" : std::to_string(result.load()) + " ms";
    // The last request is taken as one below the counter after the run. A run from counter 7 after
    // which the counter reads 10 prints "requests 7 to 9".
    std::printf("%s: %s (requests %u to %u)\n", host.c_str(), shown.c_str(), first,
                static_cast<unsigned>(CPinger::NextEchoCounter() - 1));
    return kExitDone;
}

// This registers ping and its help text under the command name.
CCommandRegistration registration({
    .name = "ping",
    .summary = "measure a game server's echo time as the launcher does",
    .usage = "velmor ping [--count N] HOST",
    .help = "Sends N (default 1, at most 100) ICMP echo requests to HOST the way the\n"
            "launcher measures its game servers and prints the outcome of the last one:\n"
            "\"N ms\", or \"no answer\" (nothing within a second; the launcher's list then\n"
            "shows a cross instead of a time).\n\n"
            "Exit status: 0 measured or no answer; 1 not measured (no ICMP socket, or the\n"
            "name does not resolve); 2 a usage error; 130 stopped by Ctrl-C.\n",
    .run = &RunPing,
});

}  // namespace
