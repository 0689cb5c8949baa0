/*
 * Parses the launcher's arguments in two passes. The first lets --help or --version anywhere win
 * at once. The second accepts only --folder, in its spaced and "=" spellings, and refuses anything
 * else with a message for the usage line. The version line takes its number from the
 * VELMOR_VERSION build macro.
 */
#include "launcher/core/LauncherOptions.h"

#include <string_view>

namespace {

constexpr std::string_view kFolderOption = "--folder";

}  // namespace

SLauncherOptions ParseLauncherOptions(const std::vector<std::string>& args) {
    SLauncherOptions options;
    for (const std::string& arg : args) {
        // Found before any error is checked, so "--bogus --help" prints the help.
        if (arg == "--help" || arg == "-h") return {SLauncherOptions::EAction::Help, {}, {}};
        if (arg == "--version") return {SLauncherOptions::EAction::Version, {}, {}};
    }
    // Builds a result holding only the action and the message; Folder stays empty.
    auto refuse = [](std::string error) {
        return SLauncherOptions{SLauncherOptions::EAction::UsageError, {}, std::move(error)};
    };
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        std::optional<std::string> value;
        if (arg == kFolderOption) {
            // The value is the next argument whatever it is, so "--folder -x" takes "-x" as the
            // folder.
            if (i + 1 == args.size()) return refuse("--folder needs a value (DIR)");
            value = args[++i];
        } else if (arg.starts_with(std::string(kFolderOption) + "=")) {
            value = std::string(arg.substr(kFolderOption.size() + 1));
        } else if (arg.starts_with("-")) {
            return refuse("unknown option '" + std::string(arg) + "'");
        } else {
            return refuse("unexpected argument '" + std::string(arg) + "'");
        }
        // Both "--folder=" and an empty next argument are refused here.
        if (value->empty()) return refuse("--folder needs a value (DIR)");
        // A repeated --folder overwrites the earlier one, so the last wins.
        options.Folder = value;
    }
    return options;
}

const char* LauncherUsage() { return "velmor-launcher [--folder DIR]"; }

const char* LauncherHelp() {
    return "Usage: velmor-launcher [--folder DIR]\n"
           "Brings the Velmor game in its folder up to the newest patch of the patch host\n"
           "and starts it against the server chosen in the launcher's window.\n"
           "\n"
           "Options:\n"
           "  --folder DIR   work on the game folder DIR\n"
           "  -h, --help     print this help and exit\n"
           "  --version      print the version and exit\n"
           "\n"
           "The game folder is the first of: the folder given by --folder; the current\n"
           "folder when it holds updater.uif; the launcher's own folder when it holds\n"
           "updater.uif; the folder of the last successful start, kept in\n"
           "$XDG_CONFIG_HOME/velmor/game-folder (~/.config without XDG_CONFIG_HOME);\n"
           "otherwise the launcher asks for it once with a folder chooser, which takes\n"
           "only a folder holding updater.uif and Version.ini.\n"
           "\n"
           "Exit status: 0 when the window closed (the game started, or the player\n"
           "closed it) or no game folder was found; 1 another launcher or velmor update\n"
           "runs; 2 the game runs; 3 Direct3D 9 is missing from the Wine prefix;\n"
           "64 a usage error.\n";
}

std::string LauncherVersion() { return std::string("velmor-launcher ") + VELMOR_VERSION; }
