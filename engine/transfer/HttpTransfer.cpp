#include "engine/transfer/HttpTransfer.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "engine/records/PatchHost.h"
#include "engine/records/VersionRecords.h"
#include "engine/surface/StringTable.h"
#include "engine/surface/UpdateSurface.h"

namespace {

// The client's description as the message box shows it: at most 1023 bytes.
constexpr size_t kClientErrorMax = 1023;

// A request failed, or its answer announced no size: c25.
std::string SizeUnknownText() { return LoadStringText(103) + ": " + LoadStringText(118) + "c25"; }

// The host has not got the file, or its answer is not the file: c30.
std::string ServerFileText() { return LoadStringText(103) + ": " + LoadStringText(122) + "c30"; }

}  // namespace

CHttpTransfer::CHttpTransfer(CUpdateSurface& surface, const CVersionRecords* records)
    : m_surface(surface), m_pRecords(records) {}

uint32_t CHttpTransfer::PatchNumber() const { return m_pRecords ? m_pRecords->CurrentVersion() : 0; }

void CHttpTransfer::ShowClientError(const std::string& error) {
    size_t length = std::min(error.size(), kClientErrorMax);
    // A cut never splits a UTF-8 character.
    while (length < error.size() && length > 0 && (static_cast<unsigned char>(error[length]) & 0xC0) == 0x80) --length;
    m_surface.ShowMessageBox(error.substr(0, length));
}

void CHttpTransfer::Fail(const std::string& detail, bool showBox) {
    m_strFailureDetail = detail;
    if (showBox) ShowClientError(detail);
}

RemoteFileAnswer CHttpTransfer::QueryRemoteFile(const std::string& url) {
    std::unique_ptr<CHttpRequest> request = m_internet.Open(url, EHttpMethod::Head);
    const SAnswerHead& head = request->Head();
    if (!request->HasHead()) {
        std::string cause = head.Described(request->Error());
        ShowClientError(cause);
        return {false, false, 0, cause};
    }
    if (std::string cause = head.NotFileCause(); !cause.empty()) return {true, false, 0, head.Described(cause)};
    std::string cause = head.SizeCause();
    return {true, true, head.ContentLength(), cause.empty() ? cause : head.Described(cause)};
}

void CHttpTransfer::RefuseDownload(const std::string& cause) {
    Fail(cause, true);
    m_surface.ShowStatusError(SizeUnknownText());
}

bool CHttpTransfer::TakeAnswerHead(const SAnswerHead& head) {
    m_answerHead = head;
    m_expectedSize = head.ContentLength();
    // An error page or the file's encoded bytes are never stored as the file: they
    // would become the launcher, or a patch that then fails to unpack.
    if (std::string cause = head.NotFileCause(); !cause.empty()) {
        // A status says enough in the texts; an encoding is named in a box.
        Fail(head.Described(cause), head.Status >= 200 && head.Status <= 299);
        m_surface.ShowStatusError(ServerFileText());
        return false;
    }
    if (std::string cause = head.SizeCause(); !cause.empty()) {
        m_expectedSize = 0;
        Fail(head.Described(cause), true);
        m_surface.ShowStatusError(SizeUnknownText());
        return false;
    }
    return true;
}

bool CHttpTransfer::OpenDownload(const std::string& url, const std::string& localName) {
    CloseTransfer();
    m_pHasher.reset();
    m_digest.reset();
    m_strFailureDetail.clear();
    m_expectedSize = 0;
    m_pHttpFile = m_internet.Open(url);
    if (!m_pHttpFile->HasHead()) {
        m_answerHead = m_pHttpFile->Head();
        Fail(m_answerHead.Described(m_pHttpFile->Error()), true);
        m_pHttpFile.reset();
        m_surface.ShowStatusError(SizeUnknownText());
        return false;
    }
    if (!TakeAnswerHead(m_pHttpFile->Head())) {
        m_pHttpFile.reset();
        return false;
    }
    if (m_bCountTotal) CorrectTotalRange(url, m_expectedSize);
    m_receivedSize = 0;
    m_surface.ShowTransferBytes(0, m_expectedSize, false);
    m_surface.SetControlText(ESurfaceControl::Rate, "");

    if (!m_localFile.Open(m_pRecords ? m_pRecords->File(localName) : localName)) {
        Fail(m_answerHead.Described(std::strerror(m_localFile.LastError())), false);
        m_pHttpFile.reset();
        m_surface.ShowStatusError(LoadStringText(103) + ": " + localName + " " + LoadStringText(120) + "c32");
        return false;
    }
    m_localFile.ExpectSize(m_expectedSize);
    if (m_bHashing) m_pHasher = std::make_unique<platform::CThreadedSha256>();
    m_surface.BeginFileProgress(m_expectedSize, 0);
    return true;
}

void CHttpTransfer::CorrectTotalRange(const std::string& url, int64_t size) {
    auto planned = m_plannedSizes.find(url);
    int64_t before = planned == m_plannedSizes.end() ? 0 : planned->second;
    if (planned != m_plannedSizes.end()) m_plannedSizes.erase(planned);
    if (size == before) return;
    ProgressBar& bar = m_surface.TotalProgressBar();
    bar.SetRange(bar.Minimum(), bar.Maximum() + static_cast<uint64_t>(size) - static_cast<uint64_t>(before));
    bar.SetPos(static_cast<uint64_t>(m_totalReceived));
}

DownloadStepResult CHttpTransfer::DownloadStep() {
    char text[1024];
    int64_t count = m_pHttpFile ? m_pHttpFile->Read(m_transferBuffer.data(), m_transferBuffer.size()) : -1;
    std::string error = m_pHttpFile ? m_pHttpFile->Error() : "No download is open";
    // An answer that ends before the announced size would otherwise never end.
    if (count == 0 && static_cast<uint64_t>(m_receivedSize) < static_cast<uint64_t>(m_expectedSize)) {
        error = "The server closed the connection after " + std::to_string(m_receivedSize) + " of " +
                std::to_string(m_expectedSize) + " bytes";
        count = -1;
    }
    if (count < 0) {
        Fail(m_answerHead.Described(error), true);
        std::snprintf(text, sizeof text, "%sEx: %s,%d,%d c23-1", LoadStringText(103).c_str(), "",
                      m_pHttpFile ? m_pHttpFile->LastErrorCode() : 0, static_cast<int>(PatchNumber()));
        m_surface.ShowStatusError(text);
        m_localFile.Settle();
        return DownloadFailed;
    }
    m_receivedSize += count;
    // The one place a download's bytes are stored.
    if (!m_localFile.Write(m_transferBuffer.data(), static_cast<size_t>(count))) {
        Fail(m_answerHead.Described(std::strerror(m_localFile.LastError())), false);
        std::snprintf(text, sizeof text, "%sLWx: %s,%d,%d c23", LoadStringText(103).c_str(), "",
                      m_localFile.LastError(), static_cast<int>(PatchNumber()));
        m_surface.ShowStatusError(text);
        m_localFile.Settle();
        return DownloadFailed;
    }
    if (m_pHasher) m_pHasher->Update(m_transferBuffer.data(), static_cast<size_t>(count));
    m_surface.FileProgressBar().SetPos(static_cast<uint64_t>(m_receivedSize));
    if (m_bCountTotal) {
        m_totalReceived += count;
        m_surface.TotalProgressBar().SetPos(static_cast<uint64_t>(m_totalReceived));
    }
    m_surface.SampleTransferRate(static_cast<uint32_t>(m_receivedSize));
    m_surface.ShowTransferBytes(m_receivedSize, m_expectedSize, false);
    if (static_cast<uint64_t>(m_receivedSize) < static_cast<uint64_t>(m_expectedSize)) return DownloadContinue;

    CloseTransfer();
    m_surface.ShowTransferBytes(m_receivedSize, m_expectedSize, true);
    if (m_receivedSize == m_expectedSize) {
        if (m_pHasher) m_digest = m_pHasher->Finish();
        return DownloadComplete;
    }
    Fail(
        m_answerHead.Described("the host sent more than the " + std::to_string(m_expectedSize) + " bytes it announced"),
        false);
    std::snprintf(text, sizeof text, "%sOv: %s,%d,%d,%" PRId64 "/%" PRId64 " c34", LoadStringText(103).c_str(), "", 0,
                  static_cast<int>(PatchNumber()), m_receivedSize, m_expectedSize);
    m_surface.ShowStatusError(text);
    if (m_pRecords) m_pRecords->WriteStartUpdate(kMarkerFileSizeError);
    return DownloadFailed;
}

void CHttpTransfer::CloseTransfer() {
    m_localFile.Close();
    m_pHttpFile.reset();
}

bool CHttpTransfer::PreparePatchDownloads(uint32_t current, uint32_t target, const CPatchHost& host) {
    m_strFailureDetail.clear();
    std::map<std::string, int64_t> sizes;
    bool result = true;
    for (uint32_t patch = current + 1; patch <= target && patch != 0; ++patch) {
        const std::string url = PatchUrl(host, patch);
        RemoteFileAnswer answer = QueryRemoteFile(url);
        // A patch the host has not got (or sends encoded) ends the sum; the
        // patches before it are applied, and its own download then says what it is.
        if (answer.bReached && !answer.bIsFile) break;
        if (answer.size == 0) {
            m_strFailureDetail = answer.cause;
            result = false;
            break;
        }
        sizes[url] = answer.size;
    }
    PlanPatchDownloads(std::move(sizes));
    return result;
}

void CHttpTransfer::PlanPatchDownloads(std::map<std::string, int64_t> sizes) {
    m_bCountTotal = true;
    m_totalReceived = 0;
    m_plannedSizes = std::move(sizes);
    uint64_t total = 0;
    for (const auto& [url, size] : m_plannedSizes) total += static_cast<uint64_t>(size);
    m_surface.TotalProgressBar().SetRange(0, total);
    m_surface.TotalProgressBar().SetPos(0);
}
