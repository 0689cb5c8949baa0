#pragma once
// The transfer of one file at a time from the patch host into a local file: one
// GET per file, whose head gives the size and whose body is then read in
// 2048-byte steps with its progress; and, before the patches, the sum of their
// sizes from HEAD requests for the total bar. It reports through the surface;
// the run's records give it the patch number its failure texts carry.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/UpdateRun.h"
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

class CHttpTransfer {
public:
    // With the run's records, local names lie in its game folder. Without them (a
    // bare download, `velmor fetch`) a local name is a path, the texts carry patch
    // 0 and no Version.ini is ever marked.
    explicit CHttpTransfer(CUpdateSurface& surface, const CVersionRecords* records = nullptr);
    CHttpTransfer(const CHttpTransfer&) = delete;
    CHttpTransfer& operator=(const CHttpTransfer&) = delete;

    void Configure(const SHttpSettings& settings) { m_internet.Configure(settings); }
    const CHttpClient& Internet() const { return m_internet; }

    // Asks for the file's head alone (HEAD). The size is that of a file answer;
    // 0 for anything else.
    RemoteFileAnswer QueryRemoteFile(const std::string& url);
    // Opens the file's GET request and takes its head: the size, or the reason the
    // answer is not the file. The callers' checks of the size run before the body
    // is read. False after the failure was shown.
    bool OpenDownload(const std::string& url, const std::string& localName);
    // A download that cannot even be asked for (a patch host that is no host) is
    // shown as a request that failed.
    void RefuseDownload(const std::string& cause);
    DownloadStepResult DownloadStep();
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
