// The two downloads that lead the run on: a newer launcher, and the next patch.
#include "engine/records/PatchHost.h"
#include "engine/surface/StringTable.h"
#include "engine/surface/UpdateSurface.h"
#include "engine/worker/HttpPatcher.h"

bool CHttpPatcher::DownloadNewUpdater() {
    const bool testChannel = m_records.IsTestChannel();
    const SListedDownload launcher = ListedLauncher(testChannel);
    // The test channel's launcher is checked against the list under its own name, but is stored as
    // kNewUpdaterFile either way, so the handover finds the file in one place.
    if (!OpenListedDownload(UpdaterUrl(m_run.CurrentPatchHost, testChannel), kNewUpdaterFile, launcher)) return false;
    // A download that resumes needs room for the rest only.
    if (!m_surface.HasFreeDiskSpace(static_cast<uint64_t>(m_transfer.RemainingSize()))) {
        m_transfer.CloseTransfer();
        m_surface.ShowStatusError(LoadStringText(102) + "c09");
        return false;
    }
    // The launcher counts as one download on the surface, so the per-patch counters read one of
    // one while it arrives.
    m_surface.SetPatchCount(1);
    m_surface.SetStatusText(LoadStringText(105));
    m_surface.RateStopwatch().Restart();
    while (!IsStopRequested()) {
        switch (m_transfer.DownloadStep()) {
            case DownloadFailed:
                m_surface.ShowStatusError(LoadStringText(103) + ": ReadFile new updater" + "c10");
                return TakeDownloadFailure();
            case DownloadComplete:
                if (!AcceptDownload(kNewUpdaterFile, launcher)) return false;
                m_surface.AdvancePatchIndex();
                m_bDone = true;
                // RunSequence comes here only when the records call the updater outdated, so
                // FinishRun hands over to the new launcher instead of starting the game.
                FinishRun(true);
                return true;
            case DownloadContinue: break;
        }
    }
    return false;
}

// False with m_bDone set when current has reached target, which is the loop's normal end; false
// without it when the next download is refused or has no room. The current version is advanced
// before opening, so it names the patch in flight and RunPatchLoop checks and applies that one:
// current 5, target 7 opens patch 6.
bool CHttpPatcher::BeginNextPatch() {
    if (m_records.CurrentVersion() == m_records.TargetVersion()) {
        m_bDone = true;
        return false;
    }
    m_records.AdvanceCurrentVersion();
    uint32_t patch = m_records.CurrentVersion();
    if (!OpenListedDownload(PatchUrl(m_run.CurrentPatchHost, patch), PatchFileName(patch), ListedPatch(patch)))
        return false;
    if (!m_surface.HasFreeDiskSpace(static_cast<uint64_t>(m_transfer.RemainingSize()))) {
        m_transfer.CloseTransfer();
        m_surface.ShowStatusError(LoadStringText(102) + "c33");
        return false;
    }
    return true;
}
