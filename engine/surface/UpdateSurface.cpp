/*
 * Turns the update run's events into window calls. The worker starts each file with
 * BeginFileProgress, then feeds ShowTransferBytes and SampleTransferRate as bytes arrive. These
 * calls share two stopwatches and the rate-averaging fields. FinishUpdate, ShowReinstallRequired
 * and ShowStatusError set the final display. HandOverTo starts the next program and closes the
 * window only when that start succeeds. Free-space checks and program starts go to injected
 * functions when they are set, and to the platform otherwise.
 */
#include "engine/surface/UpdateSurface.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "engine/surface/StringTable.h"
#include "platform/DiskSpace.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"

namespace {

// Cuts a text to fit the status buffer without splitting a UTF-8 character.
std::string FitStatusBuffer(std::string_view text) {
    // A text of kStatusBufferSize bytes or more is cut to at most kStatusBufferSize - 1 bytes.
    if (text.size() < kStatusBufferSize) return std::string(text);
    // The loop below steps back over UTF-8 continuation bytes (10xxxxxx). If byte 999 is the
    // second byte of a three-byte character that starts at 998, the length becomes 998.
    size_t length = kStatusBufferSize - 1;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    return std::string(text.substr(0, length));
}

// "无法启动 Game.exe: 找不到文件.c48": the program and why it did not start.
std::string StartFailureText(const std::string& commandLine, const platform::ProgramStart& start) {
    // The program is named by its first argument. When splitting yields no argument, the whole
    // command line is shown.
    std::vector<std::string> args = platform::SplitCommandLine(commandLine);
    std::string reason;
    switch (start.Error) {
        case platform::ProgramStartError::NotFound: reason = LoadStringText(125); break;
        case platform::ProgramStartError::NeedsWine: reason = "这是 Windows 程序, 需要安装 wine."; break;
        // Any other error uses the system's text for SystemError.
        default: reason = std::string(std::strerror(start.SystemError)) + "."; break;
    }
    return "无法启动 " + (args.empty() ? commandLine : args[0]) + ": " + reason + "c48";
}

}  // namespace

CUpdateSurface::CUpdateSurface(IWindowPrimitives& window) : m_window(window) {
    // Both bars draw into the same window the surface speaks to.
    m_fileProgressBar.AttachWindow(&m_window);
    m_totalProgressBar.AttachWindow(&m_window);
}

// The byte counter is shown only in patch mode or while the launcher is outdated.
bool CUpdateSurface::ShowsTransferCounters() const { return m_bPatchMode || m_bUpdaterOutdated; }

void CUpdateSurface::SetStatusText(const std::string& text) { m_window.SetControlText(ESurfaceControl::Status, text); }

void CUpdateSurface::ShowStatusError(std::string_view text) {
    m_statusBuffer = FitStatusBuffer(text);
    // The transfer texts are emptied before the widened line covers their room, so no stale count
    // remains.
    m_window.SetControlText(ESurfaceControl::ByteCounter, "");
    m_window.SetControlText(ESurfaceControl::Rate, "");
    m_window.WidenStatusLine();
    // The stored, possibly cut copy is what is shown, so StatusBuffer returns exactly the
    // displayed text.
    m_window.SetControlText(ESurfaceControl::Status, m_statusBuffer);
}

void CUpdateSurface::BeginFileProgress(int64_t size, int64_t position) {
    m_fileProgressBar.SetRange(0, static_cast<uint64_t>(size));
    // For a resumed download the bar starts at the bytes already kept, not at 0.
    m_fileProgressBar.SetPos(static_cast<uint64_t>(position));
    if (m_bPatchMode) {
        char text[1024];
        // The index is shown 1-based: index 0 of 5 patches shows "(1/5)".
        std::snprintf(text, sizeof text, "%s (%d/%d)", LoadStringText(133).c_str(), static_cast<int>(m_patchIndex + 1),
                      static_cast<int>(m_patchTotal.load()));
        SetStatusText(text);
        m_window.SetControlText(ESurfaceControl::Rate, "(Kb/s)");
    } else {
        SetStatusText(LoadStringText(133));
    }
    // Rate averaging starts over for each file.
    m_rateSampleSum = 0.0;
    m_rateSampleCount = 0;
    // The rate counts what arrives from here on: a download that resumes did
    // not fetch the bytes it starts with.
    m_rateLastBytes = static_cast<uint32_t>(position);
    m_rateStopwatch.Restart();
}

void CUpdateSurface::ShowTransferBytes(int64_t received, int64_t total, bool force) {
    if (!ShowsTransferCounters()) return;
    // Unless forced, the counter is redrawn at most once per 0.2 seconds.
    if (!force && !(m_displayStopwatch.ElapsedSeconds() > 0.2f)) return;
    char text[64];
    std::snprintf(text, sizeof text, "%" PRId64 " / %" PRId64, received, total);
    m_window.SetControlText(ESurfaceControl::ByteCounter, text);
    // The stopwatch restarts only after a shown update, so skipped calls do not push the next
    // update back.
    m_displayStopwatch.Restart();
}

void CUpdateSurface::SampleTransferRate(uint32_t bytesSoFar) {
    float elapsed = m_rateStopwatch.ElapsedSeconds();
    // A sample is taken at most once per second of rate-stopwatch time.
    if (!(elapsed > 1.0f)) return;
    uint32_t delta = bytesSoFar - m_rateLastBytes;
    // 300000 bytes over 1.5 seconds gives a sample of 200000 bytes per second.
    float sample = static_cast<float>(static_cast<double>(delta) / static_cast<double>(elapsed));
    ++m_rateSampleCount;
    m_rateLastBytes = bytesSoFar;
    m_rateSampleSum += sample;
    // The shown rate is the mean of all samples for this file. Samples of 200000 and 100000 show
    // 150 Kb/s.
    ShowTransferRate(m_rateSampleSum / m_rateSampleCount);
    m_rateStopwatch.Restart();
}

void CUpdateSurface::ShowTransferRate(double bytesPerSecond) {
    char text[64];
    // Bytes per second are divided by 1000 and truncated: 153600 shows "(153 Kb/s)".
    std::snprintf(text, sizeof text, "(%d Kb/s)", static_cast<int>(bytesPerSecond / 1000.0));
    m_window.SetControlText(ESurfaceControl::Rate, text);
}

void CUpdateSurface::SetPatchCount(uint32_t total) {
    m_patchTotal = total;
    // A new count starts again at the first patch.
    m_patchIndex = 0;
}

void CUpdateSurface::AdvancePatchIndex() { ++m_patchIndex; }

// When the free space cannot be determined the answer is yes: a disk that is
// really full then fails the write, which reports itself.
bool CUpdateSurface::HasFreeDiskSpace(uint64_t byteCount) const {
    // An injected query takes precedence over the platform query of the game folder's disk.
    std::optional<uint64_t> free = m_freeSpaceQuery ? m_freeSpaceQuery() : platform::FreeDiskSpace(GameFolder());
    // Free space must be strictly greater than the count; equal space answers no.
    return !free || *free > byteCount;
}

bool CUpdateSurface::IsGameInstalled() const { return platform::RegularFileExists(m_run.File("game.exe")); }

// Before SetUpdateRun, the working folder is empty and "." is used.
std::string CUpdateSurface::GameFolder() const { return m_run.WorkingFolder.empty() ? "." : m_run.WorkingFolder; }

void CUpdateSurface::ShowReinstallRequired() {
    SetStatusText(LoadStringText(134) + "c05");
    m_window.SetControlText(ESurfaceControl::ByteCounter, "");
    m_window.SetControlText(ESurfaceControl::Rate, "");
    // Range 0 to 1 at position 1 shows both bars full.
    for (ProgressBar* bar : {&m_fileProgressBar, &m_totalProgressBar}) {
        bar->SetRange(0, 1);
        bar->SetPos(1);
    }
    m_window.EnableControl(ESurfaceControl::StartButton, false);
}

void CUpdateSurface::FinishUpdate(bool startGame) {
    // Text 131 is shown after patches were applied, and 132 otherwise.
    SetStatusText(LoadStringText(m_bPatchesApplied ? 131 : 132));
    m_window.SetControlText(ESurfaceControl::ByteCounter, "");
    m_window.SetControlText(ESurfaceControl::Rate, "");
    for (ProgressBar* bar : {&m_fileProgressBar, &m_totalProgressBar}) {
        bar->SetRange(0, 1);
        bar->SetPos(1);
    }
    // Without startGame the window stays open, showing the final texts.
    if (!startGame) return;
    std::string commandLine = "Game.exe start game";
    // With HasUifMagic, the current game address is appended and the whole line is cut to
    // kRunTextMax characters.
    if (m_run.HasUifMagic) commandLine = ("Game.exe start game " + m_run.CurrentGameAddress).substr(0, kRunTextMax);
    HandOverTo(commandLine);
}

void CUpdateSurface::ShowMessageBox(const std::string& text) { m_window.ShowMessageBox(text, kApplicationName); }

platform::ProgramStart CUpdateSurface::RunProgram(const std::string& commandLine) {
    // An injected runner replaces the platform start and does not receive the working folder.
    return m_programRunner ? m_programRunner(commandLine) : platform::RunProgram(commandLine, m_run.WorkingFolder);
}

bool CUpdateSurface::HandOverTo(const std::string& commandLine) {
    platform::ProgramStart start = RunProgram(commandLine);
    // The window is asked to close only after the program has started.
    if (start) {
        m_window.PostCloseRequest();
        return true;
    }
    std::string text = StartFailureText(commandLine, start);
    // The box blocks the worker until it is dismissed. After that, the same text stays in the
    // status line.
    ShowMessageBox(text);
    ShowStatusError(text);
    return false;
}

void CUpdateSurface::PostCloseRequest() { m_window.PostCloseRequest(); }

void CUpdateSurface::SetControlText(ESurfaceControl control, const std::string& text) {
    m_window.SetControlText(control, text);
}

void CUpdateSurface::EnableControl(ESurfaceControl control, bool enabled) { m_window.EnableControl(control, enabled); }
