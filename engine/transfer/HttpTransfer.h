#pragma once
// The transfer of one file at a time from the patch host into a local file:
// the size question, the download in 2048-byte steps with its progress, and the
// sum of the pending patches' sizes. It reports through the surface; the run's
// records give it the patch number its failure texts carry.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/UpdateRun.h"
#include "engine/transfer/HttpClient.h"
#include "engine/transfer/LocalFile.h"

class CUpdateSurface;
class CVersionRecords;

enum DownloadStepResult { DownloadContinue = 0, DownloadFailed = 1, DownloadComplete = 2 };

// What the host's answer to a size query said of a file.
struct RemoteFileAnswer {
    bool bReached = false;  // the host answered
    bool bIsFile = false;   // with the file itself, not an error page
    int64_t size = 0;       // the file's announced size; 0 when absent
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

    void SetTimeouts(const SHttpTimeouts& timeouts);
    const CHttpClient& Internet() const { return m_internet; }

    // The size is that of a file answer; 0 for anything else.
    RemoteFileAnswer QueryRemoteFile(const std::string& url);
    int64_t QueryRemoteSize(const std::string& url) { return QueryRemoteFile(url).size; }
    // Starts a download into the local file; false after its failure text was shown.
    bool OpenDownload(const std::string& url, const std::string& localName);
    DownloadStepResult DownloadStep();
    void CloseTransfer();
    // Sums the sizes of patches `current` + 1 to `target` on `host` and prepares the
    // total progress bar; from here on downloads also move that bar.
    bool PreparePatchDownloads(uint32_t current, uint32_t target, const std::string& host);
    // A new run counts no total until it prepares its patches.
    void StopCountingTotal() { m_bCountTotal = false; }

    int64_t ExpectedSize() const { return m_expectedSize; }
    int64_t ReceivedSize() const { return m_receivedSize; }
    int64_t TotalReceived() const { return m_totalReceived; }
    bool CountsTotal() const { return m_bCountTotal; }

private:
    // Shows the client's error description in a message box.
    void ShowClientError(const std::string& error);
    // The host has not got the file, or its request failed: c30.
    void ShowServerFileError();
    uint32_t PatchNumber() const;

    CUpdateSurface& m_surface;
    const CVersionRecords* m_pRecords;
    CHttpClient m_internet;
    std::unique_ptr<CHttpRequest> m_pHttpFile;
    LocalFile m_localFile;
    int64_t m_expectedSize = 0;
    int64_t m_receivedSize = 0;
    bool m_bCountTotal = false;
    int64_t m_totalReceived = 0;
    std::array<char, kTransferBufferSize> m_transferBuffer{};
};
