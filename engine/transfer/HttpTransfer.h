#pragma once
// The transfer of one file at a time from the patch host into a local file: one
// GET per file, whose head gives the size and whose body is then read in
// 2048-byte steps with its progress; and, before the patches, the sum of their
// sizes from HEAD requests for the total bar. It reports through the surface;
// the run's records give it the patch number its failure texts carry.
//
// A resumable download that stops before its end keeps what arrived and a side
// file that names the answer (ResumeRecord.h); the next download into the same
// file asks for the rest only (Range, If-Range) and continues the file when the
// host sends exactly that, otherwise it starts from the first byte as always.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/UpdateRun.h"
#include "engine/records/ResumeRecord.h"
#include "engine/transfer/HttpClient.h"
#include "engine/transfer/LocalFile.h"
#include "platform/Sha256.h"
#include "platform/ThreadedSha256.h"

class CPatchHost;
class CUpdateSurface;
class CVersionRecords;

enum DownloadStepResult { DownloadContinue = 0, DownloadFailed = 1, DownloadComplete = 2 };

// What the head of a HEAD answer said of a file.
struct RemoteFileAnswer {
    bool bReached = false;  // the host answered
    bool bIsFile = false;   // with the file itself, not an error page or its encoded bytes
    int64_t size = 0;       // the file's announced size; 0 when absent
    std::string cause;      // why there is no file or no size, and where the answer came from
};

constexpr size_t kTransferBufferSize = 2048;

// The run's patches and its new launcher may resume; the published list (small,
// and read anew by every run) is always fetched whole.
enum class EDownloadKind { Whole, Resumable };

class CHttpTransfer {
public:
    // With the run's records, local names lie in its game folder. Without them (a
    // bare download, `velmor fetch`) a local name is a path, the texts carry patch
    // 0 and no Version.ini is ever marked.
    explicit CHttpTransfer(CUpdateSurface& surface, const CVersionRecords* records = nullptr);
    // Closes what is open as CloseTransfer does.
    ~CHttpTransfer();
    CHttpTransfer(const CHttpTransfer&) = delete;
    CHttpTransfer& operator=(const CHttpTransfer&) = delete;

    void Configure(const SHttpSettings& settings) {
        m_internet.Configure(settings);
        m_resumeSaveMs = settings.ResumeSaveMs;
    }
    const CHttpClient& Internet() const { return m_internet; }

    // Asks for the file's head alone (HEAD). The size is that of a file answer;
    // 0 for anything else.
    RemoteFileAnswer QueryRemoteFile(const std::string& url);
    // Opens the file's GET request and takes its head: the size, or the reason the
    // answer is not the file. The callers' checks of the size run before the body
    // is read. False after the failure was shown. A resumable download whose
    // side file still fits continues after the kept bytes: the sizes and the
    // bars count them as received.
    bool OpenDownload(const std::string& url, const std::string& localName, EDownloadKind kind = EDownloadKind::Whole);
    // A download that cannot even be asked for (a patch host that is no host) is
    // shown as a request that failed.
    void RefuseDownload(const std::string& cause);
    DownloadStepResult DownloadStep();
    // Closes the download; one that stopped before its end keeps its side file.
    void CloseTransfer();
    // Sums the sizes of patches `current` + 1 to `target` on `host` and prepares the
    // total progress bar; from here on downloads also move that bar. False when a
    // patch announces no size (FailureDetail says which and why).
    bool PreparePatchDownloads(uint32_t current, uint32_t target, const CPatchHost& host);
    // The same with the sizes known beforehand, by URL (a verified list gives
    // them all): the host is not asked.
    void PlanPatchDownloads(std::map<std::string, int64_t> sizes);
    // A new run counts no total until it prepares its patches.
    void StopCountingTotal() { m_bCountTotal = false; }

    // Downloads opened from now on are hashed as they arrive, each block as it is
    // written, so that a complete one has its SHA-256 without a second pass.
    void HashDownloads(bool hash) { m_bHashing = hash; }
    // The SHA-256 of the last download that completed while hashing; nothing
    // before one has, or when the hasher failed.
    const std::optional<platform::Sha256Digest>& Digest() const { return m_digest; }

    int64_t ExpectedSize() const { return m_expectedSize; }
    int64_t ReceivedSize() const { return m_receivedSize; }
    // The bytes of the open download that were kept from before: where its
    // answer began. 0 for a download from the first byte.
    int64_t ResumedAt() const { return m_resumedAt; }
    // What the download still has to fetch, for the free-space checks.
    int64_t RemainingSize() const { return m_expectedSize - m_resumedAt; }
    int64_t TotalReceived() const { return m_totalReceived; }
    bool CountsTotal() const { return m_bCountTotal; }
    // What the text of the last failure leaves out: its cause and the URL the
    // answer came from (after redirects). Empty when the last download, or the
    // sum of the sizes, went through.
    const std::string& FailureDetail() const { return m_strFailureDetail; }
    // The head of the last download's answer: its size, the URL asked for and
    // the one that answered.
    const SAnswerHead& AnswerHead() const { return m_answerHead; }

private:
    // The one place a download's answer head is taken: false after the failure
    // of an answer that is not the file, or announces no size, was shown.
    bool TakeAnswerHead(const SAnswerHead& head);
    // The side file of the download into `path`, when the download may continue
    // from it: for this URL, of the size the host announced when that is known,
    // over a file that still holds the kept bytes (then open after them).
    std::optional<SResumeRecord> ContinuableRecord(const std::string& url, const std::string& path);
    // Asks for the rest that `kept` names; a host that answers with anything
    // but that rest or the whole file is asked again for the whole file.
    void OpenRest(const std::string& url, const SResumeRecord& kept);
    // Opens the local file for a download from the first byte, after its stale
    // side file went; false after c32 was shown.
    bool OpenFromStart(const std::string& path, const std::string& localName);
    // The side file follows the download: brought up to date when a
    // resumable one stops before its end, removed once it is complete.
    void SettleResumeRecord();
    // A resumed download's digest begins with its kept bytes, read from the file.
    void HashKeptBytes();
    // While a resumable download runs: its side file now and then.
    void SaveProgressNowAndThen();
    // Flushes the kept bytes, then records them; false when they were not.
    bool SaveResumeRecord();
    // Records the detail of a failure and, for causes the host's answer alone
    // shows, puts it in a message box.
    void Fail(const std::string& detail, bool showBox);
    // The total bar's range follows the size a patch's own answer announces.
    void CorrectTotalRange(const std::string& url, int64_t size);
    // Shows the client's error description in a message box.
    void ShowClientError(const std::string& error);
    uint32_t PatchNumber() const;

    CUpdateSurface& m_surface;
    const CVersionRecords* m_pRecords;
    CHttpClient m_internet;
    std::unique_ptr<CHttpRequest> m_pHttpFile;
    SAnswerHead m_answerHead;
    LocalFile m_localFile;
    int64_t m_expectedSize = 0;
    int64_t m_receivedSize = 0;
    int64_t m_resumedAt = 0;
    // The open download keeps a side file (it may resume, and its answer named
    // a validator); m_resume is that side file's content as it is on disk
    // (kept 0: none).
    bool m_bResumable = false;
    std::string m_strLocalPath;
    SResumeRecord m_resume;
    uint32_t m_resumeSaveMs = kDefaultResumeSaveMs;
    int64_t m_nextSaveCheck = 0;  // written bytes at which the clock is looked at next
    int64_t m_lastSaveNs = 0;
    bool m_bCountTotal = false;
    int64_t m_totalReceived = 0;
    // The sizes the patches' HEAD answers gave, by URL, until each is downloaded.
    std::map<std::string, int64_t> m_plannedSizes;
    std::string m_strFailureDetail;
    std::array<char, kTransferBufferSize> m_transferBuffer{};
    bool m_bHashing = false;
    std::unique_ptr<platform::CThreadedSha256> m_pHasher;  // of the open download, when hashing
    std::optional<platform::Sha256Digest> m_digest;
};
