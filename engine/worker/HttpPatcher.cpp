#include "engine/worker/HttpPatcher.h"

#include "engine/records/PatchHost.h"
#include "engine/records/ResumeRecord.h"
#include "engine/surface/StringTable.h"
#include "engine/surface/UpdateSurface.h"
#include "platform/Clock.h"

CHttpPatcher::CHttpPatcher(CUpdateSurface& surface)
    : m_surface(surface), m_transfer(surface, &m_records), m_applier(surface, m_records, m_hStopEvent) {}

CHttpPatcher::~CHttpPatcher() {
    // The window stops the run before it goes; this only guards the object's life.
    if (IsThreadRunning()) {
        RequestStop();
        WaitUntilThreadEnded();
    }
    m_transfer.CloseTransfer();
}

void CHttpPatcher::SetUpdateRun(const SUpdateRun& run) {
    m_run = run;
    m_records = CVersionRecords(run.WorkingFolder);
    m_transfer.Configure(run.Defaults.Http);
    m_surface.SetUpdateRun(run);
}

bool CHttpPatcher::StartUpdateWorker(const SUpdateRun& run) {
    SetUpdateRun(run);
    if (Start()) return true;
    m_surface.ShowStatusError("start thread error");
    return false;
}

void CHttpPatcher::StopUpdateWorker(const std::function<void()>& dispatchPendingEvents) {
    m_surface.EnableControl(ESurfaceControl::CloseButton, false);
    if (!IsThreadRunning()) return;
    RequestStop();
    for (;;) {
        if (dispatchPendingEvents) dispatchPendingEvents();
        if (!IsThreadRunning() || WaitForThreadEnd(1)) break;
    }
}

void CHttpPatcher::SetPatchMode(bool patchMode) {
    m_bPatchMode = patchMode;
    m_surface.SetPatchMode(patchMode);
}

void CHttpPatcher::ShowUpdaterOutdated() { m_surface.SetUpdaterOutdated(m_records.UpdaterOutdated()); }

void CHttpPatcher::FinishRun(bool startGame) {
    if (!m_bDone) return;
    if (m_records.UpdaterOutdated()) {
        m_surface.HandOverTo("Game.exe new updater");
        return;
    }
    m_surface.FinishUpdate(startGame);
}

bool CHttpPatcher::FetchVersionList(bool quiet) {
    const CPatchHost& host = m_run.CurrentPatchHost;
    if (!host.IsValid()) {
        m_transfer.RefuseDownload(host.Problem());
        return ListFailed(quiet, "", "");
    }
    if (!m_transfer.OpenDownload(VersionListUrl(host), kVersionListFile)) return ListFailed(quiet, "", "");
    if (!m_surface.HasFreeDiskSpace(static_cast<uint64_t>(m_transfer.ExpectedSize()))) {
        m_transfer.CloseTransfer();
        m_surface.ShowStatusError(LoadStringText(102) + "c06");
        return false;
    }
    m_surface.RateStopwatch().Restart();
    while (!IsStopRequested()) {
        switch (m_transfer.DownloadStep()) {
            case DownloadFailed: return ListFailed(quiet, LoadStringText(103) + ": ReadFile UpdateVersion" + "c07", "");
            case DownloadComplete:
                if (m_guard.IsOn() && !VerifyFetchedList()) return false;
                if (m_records.ReadVersionList()) {
                    m_strFailureDetail.clear();
                    ShowUpdaterOutdated();
                    return true;
                }
                return ListFailed(quiet, LoadStringText(103) + ": Read Profile" + "c08",
                                  m_transfer.AnswerHead().Described(m_records.ListProblem()));
            case DownloadContinue: platform::YieldThread(); break;
        }
    }
    return false;
}

// The last attempt ends the run with its text. The quiet first one shows its
// text with the cause and the URL before the run turns to the default host, so
// that the chosen host's fault is not hidden behind whatever the default host
// answers.
bool CHttpPatcher::ListFailed(bool quiet, const std::string& text, const std::string& detail) {
    m_strFailureDetail = detail.empty() ? m_transfer.FailureDetail() : detail;
    std::string shown = text.empty() ? m_surface.StatusBuffer() : text;
    if (quiet && !m_strFailureDetail.empty()) shown += ": " + m_strFailureDetail;
    if (quiet || !text.empty()) m_surface.ShowStatusError(shown);
    return false;
}

bool CHttpPatcher::TakeDownloadFailure() {
    m_strFailureDetail = m_transfer.FailureDetail();
    return false;
}

bool CHttpPatcher::Run() {
    m_transfer.StopCountingTotal();
    m_strFailureDetail.clear();
    m_strSkippedPatching.clear();
    m_bListRefused = false;
    return RunSequence();
}

bool CHttpPatcher::Refuse(const SRefusal& refusal) {
    m_strFailureDetail = refusal.reason;
    m_surface.ShowMessageBox(refusal.text);
    m_surface.ShowStatusError(refusal.text);
    return false;
}

bool CHttpPatcher::RunSequence() {
    if (IsStopRequested()) return false;
    if (!m_records.HasValidLocalRecord()) {
        m_surface.ShowMessageBox(LoadStringText(104) + "c20");
        m_surface.ShowStatusError(LoadStringText(106) + "c20");
        return false;
    }
    if (IsStopRequested()) return false;
    // Before anything is written: a key file that cannot be read ends the run.
    if (SRefusal refusal = m_guard.Load(m_records)) return Refuse(refusal);
    m_transfer.HashDownloads(m_guard.IsOn());
    m_records.ReadLocalVersion();
    // A run that ended between recording a patch and deleting its archive left
    // the archive behind; nothing reads it any more.
    uint32_t installed = m_records.CurrentVersion();
    if (installed != 0) RemoveDownloadedFile(m_records.File(PatchFileName(installed)));
    if (!FetchVersionList(true)) {
        // A refused list is an answer, not a host that could not be reached: its
        // text stands, and no other host is asked.
        if (m_bListRefused) return false;
        m_run.SetPatchHost(m_run.Defaults.DefaultPatchHost);
        if (!FetchVersionList(false)) return false;
    }
    if (IsStopRequested()) return false;
    if (m_records.UpdaterOutdated() && m_surface.IsGameInstalled()) return DownloadNewUpdater();
    m_records.IgnoreNewerUpdater();
    ShowUpdaterOutdated();
    if (IsStopRequested()) return false;

    uint32_t base = m_records.BaseVersion();
    if (!m_records.IsPatchingPublished()) {
        m_bDone = true;
        if (base != 0) {
            FinishRun(true);
            return true;
        }
        m_surface.ShowReinstallRequired();
        m_surface.ShowMessageBox(LoadStringText(115) + "c21");
        return false;
    }
    if (base == 0) {
        m_bDone = true;
        m_surface.ShowReinstallRequired();
        m_surface.ShowMessageBox(LoadStringText(115) + "c22");
        return false;
    }
    if (IsStopRequested()) return false;
    m_surface.SetStatusText(LoadStringText(116));
    uint32_t target = m_records.TargetVersion();
    if (!PreparePatchDownloads(m_records.CurrentVersion(), target) || target == base) {
        m_bDone = true;
        FinishRun(true);
        return true;
    }
    m_surface.SetPatchCount(target - base);
    SetPatchMode(true);
    if (BeginNextPatch()) {
        m_surface.SetPatchesApplied(true);
        m_surface.RateStopwatch().Restart();
        if (!RunPatchLoop()) return false;
    }
    // A final step that failed leaves the game pack marked as damaged: the run has
    // not finished, so the game is not started as if it had. Its text stands only
    // where no patch failed to begin: that failure's own text says more.
    if (!m_applier.FinalizePatches()) {
        if (m_bDone) m_applier.ShowDeleteListError();
        m_bDone = false;
    }
    FinishRun(true);
    return m_bDone;
}

// False when the run ends inside the loop (a stop or a failed step); true when
// no patch could be begun any more and the final step follows.
bool CHttpPatcher::RunPatchLoop() {
    for (;;) {
        if (IsStopRequested()) {
            m_transfer.CloseTransfer();
            return false;
        }
        DownloadStepResult step = m_transfer.DownloadStep();
        if (step == DownloadFailed) return TakeDownloadFailure();
        if (step == DownloadContinue) continue;
        uint32_t patch = m_records.CurrentVersion();
        if (!AcceptDownload(PatchFileName(patch), ListedPatch(patch))) return false;
        if (!m_applier.ApplyPatch(static_cast<uint64_t>(m_transfer.ExpectedSize()))) return false;
        m_surface.AdvancePatchIndex();
        if (!BeginNextPatch()) return true;
    }
}
