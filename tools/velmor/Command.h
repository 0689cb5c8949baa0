#pragma once
// Subcommands of `velmor` register themselves here, one file each. The
// dispatcher keeps the conventions the same for every verb: help on standard
// output with exit 0, usage errors (CUsageError) on standard error with the
// synopsis and exit 2, and exit 128 + the signal after Ctrl-C.
#include <string>
#include <vector>

#include "engine/UpdateRun.h"
#include "platform/Event.h"
#include "tools/velmor/CommandLine.h"

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

using CommandFunction = int (*)(const std::vector<std::string>& args);

struct CommandInfo {
    const char* name;
    const char* summary;  // its line in `velmor --help`
    const char* usage;    // the one-line synopsis, without "usage: "
    const char* help;     // what `velmor NAME --help` prints below the synopsis
    CommandFunction run;
};

class CCommandRegistration {
public:
    explicit CCommandRegistration(const CommandInfo& command);
};

const std::vector<CommandInfo>& RegisteredCommands();

// What the environment changed of every run and download: read once by main.
const SRunDefaults& ProgramRunDefaults();

// For a verb that can stop cleanly: from this call on, the first Ctrl-C sets the
// returned event instead of ending the process (a second one still does). The
// exit status is 128 + the signal either way.
const platform::CManualResetEvent& StopOnInterrupt();
