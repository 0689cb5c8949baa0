// `velmor update`: the launcher's update run without its window.
#include <cstdio>

#include "engine/PatchHost.h"
#include "engine/surface/StringTable.h"
#include "engine/surface/UpdateSurface.h"
#include "engine/worker/HttpPatcher.h"
#include "launcher/core/ISelectionView.h"
#include "launcher/core/MyRegKey.h"
#include "launcher/core/ServerSelection.h"
#include "launcher/core/UpdaterLock.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "tools/velmor/Command.h"
#include "tools/velmor/HeadlessWindow.h"

namespace {

// hasGameAddress is kept apart from the text because "--game-address=" still counts as given: the
// empty address is then passed on.
struct UpdateOptions {
    std::string folder = ".";
    std::string host;
    std::string gameAddress;
    bool hasGameAddress = false;
    bool noStart = false;
};

// The selection without a window: nothing to draw, reports go to the terminal.
class CQuietSelectionView : public ISelectionView {
public:
    void UpdateScrollMetrics() override {}
    void UpdateThumbPosition() override {}
    void DrawScrollThumb() override {}
    void DrawServerList(bool) override {}
    bool HasStartButton() const override { return false; }
    void EnableStartButton(bool) override {}
    void FocusSettingsButton() override {}
    // Nothing is drawn, but the selection's message boxes reach standard error, so the operator
    // sees complaints about the config.
    void ShowMessageBox(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    void ShowStatusError(const std::string&) override {}
};

// Any operand throws through Operands({}), and a --host that CPatchHost rejects becomes a
// CUsageError. Both end as exit 2 in the dispatcher before the folder is checked or the lock is
// taken.
UpdateOptions ParseOptions(const std::vector<std::string>& args) {
    CCommandLine line(args,
                      {{"--folder", "DIR"}, {"--host", "HOST"}, {"--game-address", "ADDR"}, {"--no-start", nullptr}});
    line.Operands({});
    UpdateOptions options;
    options.folder = line.Text("--folder", ".");
    options.host = line.Text("--host");
    options.gameAddress = line.Text("--game-address");
    options.hasGameAddress = line.Has("--game-address");
    options.noStart = line.Has("--no-start");
    // Checked only when given, so the empty default is never validated.
    if (line.Has("--host")) {
        CPatchHost host(options.host);
        if (!host.IsValid()) throw CUsageError("--host: " + host.Problem());
    }
    return options;
}

// The server the window would restore, into the run; false with a message when
// there is none.
bool ChooseServer(const UpdateOptions& options, SUpdateRun& run) {
    // Without the launcher config, --host is the only source of a patch host.
    bool haveConfig = platform::RegularFileExists(run.File(kLauncherConfigFile));
    if (haveConfig) {
        CQuietSelectionView view;
        CMyRegKey settings;
        settings.Create(platform::CStoreKey::LocalMachine(), "SOFTWARE\\TALVE\\Velmor");
        CServerSelection selection(view, settings, run.WorkingFolder, nullptr);
        // Returns false without a message of its own; whatever the selection shows goes to
        // standard error through the quiet view.
        if (!selection.LoadLauncherConfig()) return false;
        const LauncherConfig& config = TheLauncherConfig();
        if (config.HasValidChoice()) {
            const ServerEntry& server = config.Groups[config.SelectedGroup].Servers[config.SelectedServer];
            TakeServerAddresses(server, config, run);
        } else if (options.host.empty()) {
            std::fprintf(stderr, "velmor update: updater.uif offers no server to choose; give --host\n");
            return false;
        }
    } else if (options.host.empty()) {
        std::fprintf(stderr, "velmor update: %s; give --host\n", kConfigMissingText);
        return false;
    }
    // Set after TakeServerAddresses, so --host overrides the patch host taken from the config.
    if (!options.host.empty()) run.SetPatchHost(options.host);
    if (options.hasGameAddress) {
        run.SetGameAddress(options.gameAddress);
        run.HasUifMagic = true;
    }
    return true;
}

int RunUpdate(const std::vector<std::string>& args) {
    // A CUsageError from here is not caught in this file; the dispatcher prints it with the
    // synopsis.
    UpdateOptions options = ParseOptions(args);
    if (!platform::FolderExists(options.folder)) {
        std::fprintf(stderr, "velmor update: cannot enter %s\n", options.folder.c_str());
        return 1;
    }
    SUpdateRun run;
    run.WorkingFolder = platform::AbsoluteFolder(options.folder);
    run.Defaults = ProgramRunDefaults();
    // Held until the program ends: the window, or another run, would write the
    // same archives and pack.
    if (!TakeUpdaterLock(run.WorkingFolder)) {
        std::fprintf(stderr, "velmor update: %s%s\n", LoadStringText(kUpdaterRunningMessage).c_str(),
                     kUpdaterRunningCode);
        return 1;
    }
    // Chosen only after the lock is held.
    if (!ChooseServer(options, run)) return 1;

    CTerminalProgress progress;
    CHeadlessWindow window(progress);
    CUpdateSurface surface(window);
    // The surface's bars must be set up before the worker starts, because DrawBitmapPart reads
    // their positions through the pointers stored here.
    window.SetupBars(surface);
    if (options.noStart) {
        // With --no-start, the surface's program runner only prints the command line and returns
        // an empty ProgramStart.
        surface.SetProgramRunner([&progress](const std::string& commandLine) {
            progress.PrintLine("not started: " + commandLine);
            return platform::ProgramStart{};
        });
    }
    CHttpPatcher patcher(surface);
    // Armed before the worker starts, so the first Ctrl-C sets this event instead of ending the
    // process in the middle of a write.
    const platform::CManualResetEvent& stop = StopOnInterrupt();
    progress.PrintLine("patch host: " + run.CurrentPatchHost.Text());
    if (!patcher.StartUpdateWorker(run)) {
        progress.Finish();
        return 1;
    }
    // The worker is polled every 50 units of WaitForThreadEnd, and a set stop event is passed on
    // with RequestStop on each pass until the thread ends.
    while (!patcher.WaitForThreadEnd(50)) {
        if (stop.IsSet()) patcher.RequestStop();
    }
    progress.Finish();
    // The run counts as finished only when the worker posted a close request and no Ctrl-C
    // arrived.
    if (window.CloseRequested() && !stop.IsSet()) {
        // The window starts the game unpatched then; an operator is told why.
        if (const std::string& skipped = patcher.SkippedPatching(); !skipped.empty()) {
            std::fprintf(stderr, "velmor update: no patch applied: a published patch announces no size: %s\n",
                         skipped.c_str());
            return 1;
        }
        return 0;
    }
    // The message is built from the last status text, with the failure detail appended when both
    // exist, as "status: detail". A Ctrl-C prints "stopped", but the exit status then becomes 128
    // + the signal in the dispatcher.
    std::string status = window.Text(ESurfaceControl::Status);
    std::string detail = patcher.FailureDetail();
    if (!status.empty() && !detail.empty()) status += ": " + detail;
    std::fprintf(stderr, "velmor update: %s\n",
                 stop.IsSet()     ? "stopped"
                 : status.empty() ? "the run did not finish"
                                  : status.c_str());
    return 1;
}

// A static object: its constructor adds "update" to the registry before main looks commands up.
CCommandRegistration registration({
    .name = "update",
    .summary = "run the launcher's update in a game folder without the window",
    .usage = "velmor update [--folder DIR] [--host HOST] [--game-address ADDR] [--no-start]",
    .help = "Runs the launcher's update in the game folder DIR (default: the current folder)\n"
            "without its window: reads Version.ini, fetches the published list from the\n"
            "patch host, downloads, extracts and merges every pending patch, applies\n"
            "delete.lst, and starts the game as the launcher would.\n\n"
            "  --host HOST          the patch host, NAME[:PORT] or https://NAME[:PORT]\n"
            "                       (default: the server the window would choose, from\n"
            "                       DIR/updater.uif and the stored choice)\n"
            "  --game-address ADDR  the game server the game is started with (default:\n"
            "                       that server's game address)\n"
            "  --no-start           do not start Game.exe; print its command line instead\n\n"
            "Status texts and message boxes are printed as lines, progress as bars on a\n"
            "terminal. Ctrl-C stops the run as closing the window would. A launcher or\n"
            "another run working on DIR, or another launcher of the user, refuses the run.\n"
            "When DIR holds velmor.pub, the published list must be signed by one of its\n"
            "keys and every download must be the file the signed list names (README,\n"
            "Signed releases); a refusal ends the run, and its reason is printed.\n\n"
            "Exit status: 0 the run finished and the game (or a newer launcher) started;\n"
            "1 it did not (the last status text is printed, with the cause and the URL\n"
            "of a failed download), or a published patch announced no size, so that\n"
            "nothing was patched (its URL and the cause are printed; the game is started\n"
            "as the window would); 2 a usage error; 130 stopped by Ctrl-C (a second\n"
            "Ctrl-C ends at once).\n",
    .run = &RunUpdate,
});

}  // namespace
