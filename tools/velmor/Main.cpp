/*
 * Entry point of velmor. It starts watching interrupts, reads the run defaults from the
 * environment, handles the top-level --help and --version, and then dispatches argv[1] to the
 * registered command with exactly that name. Commands add themselves through static
 * CCommandRegistration objects before main runs. RunCommand applies the shared conventions: help
 * with exit 0, a CUsageError printed with the synopsis and exit 2, and 128 + the signal after an
 * interrupt.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/InterruptSignal.h"
#include "tools/velmor/Command.h"

namespace {

// A function-local static exists before the first registration uses it, whichever translation
// unit's static objects are constructed first.
std::vector<CommandInfo>& Registry() {
    static std::vector<CommandInfo> commands;
    return commands;
}

SRunDefaults g_runDefaults;

constexpr const char* kUsage = "velmor COMMAND [ARGS...]";

void PrintCommands() {
    std::printf("usage: %s\n\nCommands:\n", kUsage);
    // A copy, not a reference, so sorting by name leaves the registry's order unchanged.
    auto commands = RegisteredCommands();
    std::sort(commands.begin(), commands.end(),
              [](const CommandInfo& a, const CommandInfo& b) { return std::strcmp(a.name, b.name) < 0; });
    for (const CommandInfo& command : commands) std::printf("  %-12s %s\n", command.name, command.summary);
    std::printf(
        "\n'velmor COMMAND --help' describes one command; 'velmor --version' prints the version.\n"
        "Exit status: 0 done, 1 failed, 2 a usage error, 130 stopped by Ctrl-C.\n");
}

int UsageError(const char* who, const std::string& message, const char* usage) {
    std::fprintf(stderr, "%s: %s\nusage: %s\n", who, message.c_str(), usage);
    return kExitUsage;
}

// Help is asked for by -h or --help before the end of the options.
bool WantsHelp(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        // "--" ends the search, so in "velmor update -- --help" the --help is an operand and the
        // command runs instead of printing help.
        if (arg == "--") return false;
        if (arg == "--help" || arg == "-h") return true;
    }
    return false;
}

int RunCommand(const CommandInfo& command, const std::vector<std::string>& args) {
    if (WantsHelp(args)) {
        std::printf("usage: %s\n\n%s", command.usage, command.help);
        return kExitDone;
    }
    std::string who = std::string("velmor ") + command.name;
    // Only CUsageError is caught here; any other exception leaves RunCommand.
    int result = kExitFailed;
    try {
        result = command.run(args);
    } catch (const CUsageError& error) {
        result = UsageError(who.c_str(), error.what(), command.usage);
    }
    std::fflush(stdout);
    // An interrupt replaces the command's own result: SIGINT (2) gives 130, even after the command
    // returned 1.
    if (int signal = platform::ReceivedInterrupt()) return 128 + signal;
    return result;
}

}  // namespace

CCommandRegistration::CCommandRegistration(const CommandInfo& command) { Registry().push_back(command); }

const std::vector<CommandInfo>& RegisteredCommands() { return Registry(); }

const SRunDefaults& ProgramRunDefaults() { return g_runDefaults; }

// Every call returns the same static event, so all callers share a single stop state.
const platform::CManualResetEvent& StopOnInterrupt() {
    static platform::CManualResetEvent stop;
    platform::StopOnInterrupt(stop);
    return stop;
}

int main(int argc, char** argv) {
    platform::WatchInterrupts();
    // Filled before any dispatch, so ProgramRunDefaults is already set when a command runs.
    g_runDefaults = RunDefaultsFromEnvironment();
    if (argc < 2) return UsageError("velmor", "missing COMMAND", kUsage);
    std::string first = argv[1];
    if (first == "--help" || first == "-h") {
        PrintCommands();
        return kExitDone;
    }
    if (first == "--version") {
        std::printf("velmor %s\n", VELMOR_VERSION);
        return kExitDone;
    }
    for (const CommandInfo& command : RegisteredCommands()) {
        // The command sees only the arguments after its own name.
        if (first == command.name) return RunCommand(command, std::vector<std::string>(argv + 2, argv + argc));
    }
    return UsageError("velmor", "unknown command '" + first + "' (velmor --help lists them)", kUsage);
}
