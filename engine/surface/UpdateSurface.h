#pragma once
// The progress and status surface: everything the user sees of an update run,
// as toolkit-free logic on the window primitives. The window (or the command
// line) owns one and implements IWindowPrimitives; the worker, the extraction and
// the merge call it from the worker thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/UpdateRun.h"
#include "engine/surface/IWindowPrimitives.h"
#include "engine/surface/ProgressBar.h"
#include "engine/surface/Stopwatch.h"
#include "platform/Process.h"

// The status buffer's size; a longer text is cut at a character boundary.
constexpr size_t kStatusBufferSize = 1000;

class CUpdateSurface {
public:
    explicit CUpdateSurface(IWindowPrimitives& window);
    CUpdateSurface(const CUpdateSurface&) = delete;
    CUpdateSurface& operator=(const CUpdateSurface&) = delete;

    // The run whose game folder and game address the surface works with; given by
    // the worker before its thread starts. Until then the current folder stands in.
    void SetUpdateRun(const SUpdateRun& run) { m_run = run; }
    // What the run is doing decides what the byte counter and the file status show:
    // numbered patches are downloaded (patch counters), a newer launcher is.
    void SetPatchMode(bool patchMode) { m_bPatchMode = patchMode; }
    void SetUpdaterOutdated(bool outdated) { m_bUpdaterOutdated = outdated; }

    void SetStatusText(const std::string& text);
    // Shows a finished text (printed as it is, '%' included) in the widened status
    // line and empties both transfer texts.
    void ShowStatusError(std::string_view text);
    void BeginFileProgress(int64_t size, int64_t position);
    void ShowTransferBytes(int64_t received, int64_t total, bool force);
    void SampleTransferRate(uint32_t bytesSoFar);
    void ShowTransferRate(double bytesPerSecond);
    void SetPatchCount(uint32_t total);
    void AdvancePatchIndex();
    // Free space of the game folder's disk is greater than the count.
    bool HasFreeDiskSpace(uint64_t byteCount) const;
    // "game.exe" exists in the game folder (any case).
    bool IsGameInstalled() const;
    void ShowReinstallRequired();
    // Final display; with `startGame` also closes the window and starts the game.
    void FinishUpdate(bool startGame);

    // A modal OK box with the program's name as its caption; blocks only the caller.
    void ShowMessageBox(const std::string& text);
    // Starts a command line in the game folder without waiting for it.
    platform::ProgramStart RunProgram(const std::string& commandLine);
    // Starts the program that takes the launcher's place (the game, or the game's
    // hand-over to a newer launcher) and then closes the window. A program that
    // cannot start is named with the reason in a box and in the status line, and
    // the window stays open: nothing was done for the player.
    bool HandOverTo(const std::string& commandLine);
    void PostCloseRequest();
    void SetControlText(ESurfaceControl control, const std::string& text);
    void EnableControl(ESurfaceControl control, bool enabled);

    ProgressBar& FileProgressBar() { return m_fileProgressBar; }
    ProgressBar& TotalProgressBar() { return m_totalProgressBar; }
    Stopwatch& RateStopwatch() { return m_rateStopwatch; }

    // Set when the run enters the patch loop; decides the final text.
    void SetPatchesApplied(bool applied) { m_bPatchesApplied = applied; }
    bool PatchesApplied() const { return m_bPatchesApplied; }
    uint32_t PatchTotal() const { return m_patchTotal; }
    uint32_t PatchIndex() const { return m_patchIndex; }
    // Bytes written by the extraction of the current patch; it moves the file bar.
    uint64_t& ExtractedBytes() { return m_extractedBytes; }
    // The last text of ShowStatusError.
    std::string StatusBuffer() const { return m_statusBuffer; }

    // Tests replace the free-space query of the game folder's disk.
    void SetFreeSpaceQuery(std::function<std::optional<uint64_t>()> query) { m_freeSpaceQuery = std::move(query); }
    // Replaces how programs are started (the command line's --no-start, tests).
    void SetProgramRunner(std::function<platform::ProgramStart(const std::string&)> runner) {
        m_programRunner = std::move(runner);
    }

    IWindowPrimitives& Window() { return m_window; }

private:
    bool ShowsTransferCounters() const;
    // The run's game folder, or the current folder before a run was given.
    std::string GameFolder() const;

    IWindowPrimitives& m_window;
    SUpdateRun m_run;
    std::atomic<bool> m_bPatchMode{false};
    std::atomic<bool> m_bUpdaterOutdated{false};
    std::atomic<uint32_t> m_patchTotal{0};
    std::atomic<uint32_t> m_patchIndex{0};
    std::atomic<bool> m_bPatchesApplied{false};
    uint64_t m_extractedBytes = 0;
    Stopwatch m_rateStopwatch;
    Stopwatch m_displayStopwatch;
    uint32_t m_rateSampleCount = 0;
    double m_rateSampleSum = 0.0;
    uint32_t m_rateLastBytes = 0;
    std::string m_statusBuffer;
    ProgressBar m_fileProgressBar;
    ProgressBar m_totalProgressBar;
    std::function<std::optional<uint64_t>()> m_freeSpaceQuery;
    std::function<platform::ProgramStart(const std::string&)> m_programRunner;
};
