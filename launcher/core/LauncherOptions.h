#pragma once
// The command line of velmor-launcher. Its help text is also the source of the
// program's manual page.
#include <optional>
#include <string>
#include <vector>

// A usage error: apart from the refusals' 1 to 3 (EX_USAGE of sysexits).
constexpr int kLauncherUsageExit = 64;

struct SLauncherOptions {
    enum class EAction { Run, Help, Version, UsageError };
    EAction Action = EAction::Run;
    // --folder DIR
    std::optional<std::string> Folder;
    // What was wrong, for a usage error.
    std::string Error;
};

// `args` without the program's name. --help and --version win over everything
// else; an unknown option, a missing value or an operand is a usage error.
SLauncherOptions ParseLauncherOptions(const std::vector<std::string>& args);

const char* LauncherUsage();
// The --help text, ending in a line break.
const char* LauncherHelp();
// The --version line, without its line break.
std::string LauncherVersion();
