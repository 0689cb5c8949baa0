// velmor-launcher: brings the game in its folder (found as --help says) up to date
// and starts it against the server the player picks in the skinned window.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/UpdateRun.h"
#include "launcher/KestrunApp.h"
#include "launcher/KestrunDlg.h"
#include "launcher/core/GameFolder.h"
#include "launcher/core/LauncherOptions.h"
#include "platform/FileSystem.h"

int main(int argc, char** argv) {
    // Answered before anything of the window starts: no display is needed.
    SLauncherOptions options = ParseLauncherOptions(std::vector<std::string>(argv + 1, argv + argc));
    switch (options.Action) {
        case SLauncherOptions::EAction::Help: std::fputs(LauncherHelp(), stdout); return 0;
        case SLauncherOptions::EAction::Version: std::printf("%s\n", LauncherVersion().c_str()); return 0;
        case SLauncherOptions::EAction::UsageError:
            std::fprintf(stderr, "velmor-launcher: %s\nusage: %s\n", options.Error.c_str(), LauncherUsage());
            return kLauncherUsageExit;
        case SLauncherOptions::EAction::Run: break;
    }

    int exitCode = 0;
    {
        SGameFolderSources sources;
        sources.Option = options.Folder;
        sources.CurrentFolder = platform::CurrentFolder();
        sources.LauncherFolder = platform::ExecutableFolder();
        sources.ConfigHome = ConfigHomeFromEnvironment();
        CKestrunApp application;
        exitCode = application.InitInstance(argc, argv, std::move(sources), RunDefaultsFromEnvironment());
    }
    // Nobody waits for the latency probe; while it still measures a server, the
    // process must not tear down the server list under it.
    if (CKestrunDlg::LatencyProbeRunning()) {
        std::fflush(nullptr);
        std::_Exit(exitCode);
    }
    return exitCode;
}
