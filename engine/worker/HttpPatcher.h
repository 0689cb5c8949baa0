#pragma once
// The update worker: one run on a thread of its own brings the installation in
// the run's game folder up to the newest published patch, then starts the game
// or hands over to a newer launcher. It reports only through the surface.
#include <functional>
#include <optional>
#include <string>

#include "engine/UpdateRun.h"
#include "engine/application/PatchApplier.h"
#include "engine/records/VersionRecords.h"
#include "engine/transfer/HttpTransfer.h"
#include "engine/worker/ReleaseGuard.h"
#include "engine/worker/SThread.h"
#include "platform/Event.h"

class CUpdateSurface;

class CHttpPatcher : public SThread {
public:
    explicit CHttpPatcher(CUpdateSurface& surface);
    ~CHttpPatcher() override;

    // The run sequence, on the worker thread. Its result is not used.
    bool Run() override;

    // Takes the run's inputs: its game folder, hosts, game address and timeouts.
    // StartUpdateWorker does it; a test may call it and then Run on its own thread.
    void SetUpdateRun(const SUpdateRun& run);
    // Window thread: takes the run and starts it; shows "start thread error" when
    // no thread could be started.
    bool StartUpdateWorker(const SUpdateRun& run);
    // Window thread: disables the close button, signals the stop event and waits
    // for the run to end, calling `dispatchPendingEvents` (the window's event pump;
    // empty on the command line) all the while, since the run's text changes wait
    // for the window.
    void StopUpdateWorker(const std::function<void()>& dispatchPendingEvents = {});
    // Signals the stop event (it is never reset).
    void RequestStop() { m_hStopEvent.Set(); }
    bool IsStopRequested() const { return m_hStopEvent.IsSet(); }

    // End of a successful run: the handover or FinishUpdate, when m_bDone is set.
    void FinishRun(bool startGame);
    // Downloads and reads the published list; `quiet` hides OpenDownload's failure.
    bool FetchVersionList(bool quiet);
    // Self-replacement and the patch sequence.
    bool DownloadNewUpdater();
    bool BeginNextPatch();

    // The run as it stands (its patch host may have become the default host).
    const SUpdateRun& UpdateRun() const { return m_run; }
    const CVersionRecords& Records() const { return m_records; }
    CVersionRecords& Records() { return m_records; }
    CHttpTransfer& Transfer() { return m_transfer; }
    CPatchApplier& Applier() { return m_applier; }
    // The run reached an outcome after which FinishRun may close the window.
    bool IsDone() const { return m_bDone; }
    // Numbered patches are being downloaded.
    bool IsPatchMode() const { return m_bPatchMode; }

    // What the text of a failed run leaves out, for the command line's report:
    // the cause of a failed download and the URL its answer came from, or what
    // the patch application adds.
    std::string FailureDetail() const {
        return m_strFailureDetail.empty() ? m_applier.FailureDetail() : m_strFailureDetail;
    }
    // Why the run patched nothing although patches are published: a pending
    // patch announced no size (the window starts the game as it is, as for an
    // installation that is current). Empty when the run did not skip them.
    const std::string& SkippedPatching() const { return m_strSkippedPatching; }
    // The checks of a signed release, on when the game folder holds velmor.pub.
    const CReleaseGuard& Guard() const { return m_guard; }

private:
    bool RunSequence();
    bool RunPatchLoop();
    // Tells the surface what the run downloads, for its counters.
    void SetPatchMode(bool patchMode);
    void ShowUpdaterOutdated();
    // The published list could not be had (its text `text`, or the transfer's
    // text already shown when empty); false.
    bool ListFailed(bool quiet, const std::string& text, const std::string& detail);
    // A download failed: the transfer's detail becomes the run's; false.
    bool TakeDownloadFailure();
    // The guard's judgement of the list just downloaded; false when the run ends.
    bool VerifyFetchedList();
    std::optional<std::string> FetchListSignature(std::string& why);
    // Opens the download of a file; with the guard on, only of a listed one, and
    // only at its listed size. False after the failure or refusal was shown.
    bool OpenListedDownload(const std::string& url, const std::string& localName, const SListedDownload& file);
    // With the guard on, a complete download is kept only with its listed size
    // and SHA-256; otherwise it is deleted and the run ends.
    bool AcceptDownload(const std::string& localName, const SListedDownload& file);
    // The sizes of the pending patches for the total bar; false (and why in
    // SkippedPatching) when one of them has none.
    bool PreparePatchDownloads(uint32_t current, uint32_t target);
    // Shows a refusal in a box and on the status line; the run ends (false).
    bool Refuse(const SRefusal& refusal);

    CUpdateSurface& m_surface;
    SUpdateRun m_run;
    platform::CManualResetEvent m_hStopEvent;
    CVersionRecords m_records;
    CHttpTransfer m_transfer;
    CPatchApplier m_applier;
    CReleaseGuard m_guard;
    bool m_bPatchMode = false;
    bool m_bDone = false;
    // The guard refused the published list: no other host is asked.
    bool m_bListRefused = false;
    std::string m_strFailureDetail;
    std::string m_strSkippedPatching;
};
