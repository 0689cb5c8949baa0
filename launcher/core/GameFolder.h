#pragma once
// Which folder is the game's. The launcher may be started from the desktop's menu
// (in the home folder), from a copy inside the game folder, or from anywhere with
// --folder; it looks, in this order, at the folder given by --folder, the current
// folder, the launcher's own folder and the folder of the last successful start,
// and only then asks the player. Every answer is an absolute path.
#include <functional>
#include <optional>
#include <string>

// Where the launcher looks for its game folder, in the order it looks.
struct SGameFolderSources {
    // --folder DIR: taken as given (relative to CurrentFolder), whatever it holds;
    // a folder without updater.uif then fails as the current folder used to.
    std::optional<std::string> Option;
    // Each taken when it holds updater.uif.
    std::string CurrentFolder;
    std::string LauncherFolder;
    // $XDG_CONFIG_HOME (or ~/.config): the last successful start's folder is kept
    // in ConfigHome/velmor/game-folder, and taken when it still holds updater.uif.
    std::string ConfigHome;
    // Asked at most once, last: the folder the player picked, nothing when cancelled.
    // An answer that is no game folder (IsGameFolder) is refused.
    std::function<std::optional<std::string>()> Choose;
};

// The folder the launcher works on, or nothing when there is none and the player
// picked none.
std::optional<std::string> FindGameFolder(const SGameFolderSources& sources);

// The folder holds updater.uif (the name's case does not matter).
bool HoldsLauncherConfig(const std::string& folder);
// The folder holds updater.uif and Version.ini: what the chooser accepts.
bool IsGameFolder(const std::string& folder);

// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config; read by main
// alone, as the run's defaults are.
std::string ConfigHomeFromEnvironment();
// The remembered folder, nothing when none is (or it is not an absolute path).
std::optional<std::string> RememberedGameFolder(const std::string& configHome);
// Kept for the next start after a successful one; false when it cannot be written.
bool RememberGameFolder(const std::string& configHome, const std::string& folder);
