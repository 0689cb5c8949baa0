// The run's side of a signed release: the list judged with its signature before
// anything is read from it, each file fetched only when listed and kept only as
// listed, the patches' sizes taken from the list.
#include <map>

#include "engine/records/PatchHost.h"
#include "engine/records/ResumeRecord.h"
#include "engine/surface/UpdateSurface.h"
#include "engine/worker/HttpPatcher.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"

// A refused list is deleted and ends the run; an accepted one's Serial is kept
// in Version.ini, so that no older list is taken after it.
bool CHttpPatcher::VerifyFetchedList() {
    const std::string listFile = m_records.File(kVersionListFile);
    std::optional<std::string> list = platform::ReadWholeFile(listFile, kGuardedListLimit + 1);
    if (list && list->size() > kGuardedListLimit) list.reset();
    std::string noSignature;
    std::optional<std::string> signature = FetchListSignature(noSignature);
    if (IsStopRequested()) {
        platform::RemoveFile(listFile);
        return false;
    }
    const uint64_t accepted = m_records.AcceptedSerial();
    SRefusal refusal = m_guard.AcceptList(list, signature, noSignature, accepted, platform::UtcSeconds());
    if (!refusal && m_guard.Serial() > accepted && !m_records.SaveAcceptedSerial(m_guard.Serial())) {
        platform::RemoveFile(listFile);
        m_bListRefused = true;
        m_surface.ShowStatusError("SaveLocalVersion Error");
        return false;
    }
    if (!refusal) return true;
    platform::RemoveFile(listFile);
    m_bListRefused = true;
    return Refuse(refusal);
}

// UpdateVersion.ini.sig from the list's host, through the run's transfer, whose
// failure texts show as for any file. Nothing when the host gave none, with
// `why`. The local copy goes once read.
std::optional<std::string> CHttpPatcher::FetchListSignature(std::string& why) {
    const std::string url = VersionListSignatureUrl(m_run.CurrentPatchHost);
    const std::string local = m_records.File(kVersionListSignatureFile);
    std::optional<std::string> signature;
    if (!m_transfer.OpenDownload(url, kVersionListSignatureFile)) {
        why = "the host gives none: " + m_transfer.FailureDetail();
    } else if (m_transfer.ExpectedSize() > static_cast<int64_t>(kSignatureFileLimit)) {
        // Never downloaded: a signature is 64 bytes.
        m_transfer.CloseTransfer();
        why = url + " announces " + std::to_string(m_transfer.ExpectedSize()) + " bytes, which is no signature";
    } else {
        DownloadStepResult step = DownloadContinue;
        while (step == DownloadContinue && !IsStopRequested()) step = m_transfer.DownloadStep();
        if (step == DownloadComplete) signature = platform::ReadWholeFile(local, kSignatureFileLimit);
        if (!signature) {
            m_transfer.CloseTransfer();
            why = "its download broke off: " + m_transfer.FailureDetail();
        }
    }
    platform::RemoveFile(local);
    return signature;
}

bool CHttpPatcher::OpenListedDownload(const std::string& url, const std::string& localName,
                                      const SListedDownload& file) {
    if (m_guard.IsOn()) {
        if (SRefusal refusal = m_guard.CheckListed(file)) return Refuse(refusal);
    }
    if (!m_transfer.OpenDownload(url, localName, EDownloadKind::Resumable)) return TakeDownloadFailure();
    if (!m_guard.IsOn()) return true;
    // A host that announces another size is not read at all: it cannot send
    // the listed file, and must not fill the disk with another.
    if (SRefusal refusal = m_guard.CheckAnnouncedSize(file, m_transfer.ExpectedSize())) {
        m_transfer.CloseTransfer();
        RemoveDownloadedFile(m_records.File(localName));
        return Refuse(refusal);
    }
    return true;
}

bool CHttpPatcher::AcceptDownload(const std::string& localName, const SListedDownload& file) {
    if (!m_guard.IsOn()) return true;
    SRefusal refusal =
        m_guard.CheckArrived(file, static_cast<uint64_t>(m_transfer.ReceivedSize()), m_transfer.Digest());
    if (!refusal) return true;
    RemoveDownloadedFile(m_records.File(localName));
    return Refuse(refusal);
}

// The sizes for the total progress bar: a verified list gives them all, so the
// host is asked only without one.
bool CHttpPatcher::PreparePatchDownloads(uint32_t current, uint32_t target) {
    if (!m_guard.IsOn()) {
        if (m_transfer.PreparePatchDownloads(current, target, m_run.CurrentPatchHost)) return true;
        m_strSkippedPatching = m_transfer.FailureDetail();
        return false;
    }
    std::map<std::string, int64_t> sizes;
    bool result = true;
    for (uint32_t patch = current + 1; patch <= target && patch != 0; ++patch) {
        const ListedFile* listed = m_guard.Listed(ListedPatch(patch));
        // A patch the list does not name ends the sum: its own download is refused.
        if (!listed) break;
        // Listed without a size, as a host's size 0 would say: not yet published.
        if (listed->size == 0) {
            m_strSkippedPatching = "the signed list gives " + listed->name + " the size 0";
            result = false;
            break;
        }
        sizes[PatchUrl(m_run.CurrentPatchHost, patch)] = static_cast<int64_t>(listed->size);
    }
    m_transfer.PlanPatchDownloads(std::move(sizes));
    return result;
}
