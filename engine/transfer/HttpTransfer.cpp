#include "engine/transfer/HttpTransfer.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/records/PatchHost.h"
#include "engine/records/VersionRecords.h"
#include "engine/surface/StringTable.h"
#include "engine/surface/UpdateSurface.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/FileSystem.h"

namespace {

// The kept bytes of a resumed download are read for its digest in blocks of this size.
constexpr size_t kKeptHashBlock = 1 << 20;

// The client's description as the message box shows it: at most 1023 bytes.
constexpr size_t kClientErrorMax = 1023;

// A request failed, or its answer announced no size: c25.
std::string SizeUnknownText() { return LoadStringText(103) + ": " + LoadStringText(118) + "c25"; }

// The host has not got the file, or its answer is not the file: c30.
std::string ServerFileText() { return LoadStringText(103) + ": " + LoadStringText(122) + "c30"; }

}  // namespace

CHttpTransfer::CHttpTransfer(CUpdateSurface& surface, const CVersionRecords* records)
    : m_surface(surface), m_pRecords(records) {}

CHttpTransfer::~CHttpTransfer() { CloseTransfer(); }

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
    // A continuation's length is that of the rest; the file's size counts the kept bytes.
    m_expectedSize = m_resumedAt + head.ContentLength();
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

std::optional<SResumeRecord> CHttpTransfer::ContinuableRecord(const std::string& url, const std::string& path) {
    std::optional<SResumeRecord> record = ReadResumeRecord(path);
    if (!record || record->url != url) return std::nullopt;
    // The host said another size already: the kept bytes are of another file.
    auto planned = m_plannedSizes.find(url);
    if (planned != m_plannedSizes.end() && planned->second != record->size) return std::nullopt;
    if (!m_localFile.Continue(path, record->kept)) return std::nullopt;
    return record;
}

void CHttpTransfer::OpenRest(const std::string& url, const SResumeRecord& kept) {
    m_pHttpFile = m_internet.Open(url, EHttpMethod::Get, {kept.kept, kept.validator});
    if (!m_pHttpFile->HasHead()) return;
    const SAnswerHead& head = m_pHttpFile->Head();
    if (head.ContinuesAt(kept.kept, kept.size)) {
        m_resumedAt = kept.kept;
        return;
    }
    // A 200 is the whole file (it changed, or the host sends no ranges), taken
    // as it comes. Another range, or none that fits (416), says nothing of
    // the file: it is asked for whole, and that answer is judged as any.
    if (head.Status == 206 || head.Status == 416) m_pHttpFile = m_internet.Open(url);
}

bool CHttpTransfer::OpenFromStart(const std::string& path, const std::string& localName) {
    // No side file may speak for bytes that are about to be cut off.
    if (path != platform::kStandardOutputPath) RemoveResumeRecord(path);
    m_resume = SResumeRecord();
    if (m_localFile.Open(path)) return true;
    Fail(m_answerHead.Described(std::strerror(m_localFile.LastError())), false);
    m_surface.ShowStatusError(LoadStringText(103) + ": " + localName + " " + LoadStringText(120) + "c32");
    return false;
}

bool CHttpTransfer::OpenDownload(const std::string& url, const std::string& localName, EDownloadKind kind) {
    CloseTransfer();
    m_pHasher.reset();
    m_digest.reset();
    m_strFailureDetail.clear();
    m_expectedSize = 0;
    m_resumedAt = 0;
    m_strLocalPath = m_pRecords ? m_pRecords->File(localName) : localName;
    const std::string& path = m_strLocalPath;
    m_bResumable = kind == EDownloadKind::Resumable && path != platform::kStandardOutputPath;
    m_resume = SResumeRecord();
    if (std::optional<SResumeRecord> kept = m_bResumable ? ContinuableRecord(url, path) : std::nullopt) {
        m_resume = *kept;
        OpenRest(url, *kept);
    } else {
        m_pHttpFile = m_internet.Open(url);
    }
    if (!m_pHttpFile->HasHead()) {
        m_answerHead = m_pHttpFile->Head();
        Fail(m_answerHead.Described(m_pHttpFile->Error()), true);
        m_pHttpFile.reset();
        m_localFile.Close();
        m_surface.ShowStatusError(SizeUnknownText());
        return false;
    }
    if (!TakeAnswerHead(m_pHttpFile->Head())) {
        m_pHttpFile.reset();
        m_localFile.Close();
        return false;
    }
    if (m_bCountTotal) CorrectTotalRange(url, m_expectedSize);
    m_receivedSize = m_resumedAt;
    m_surface.ShowTransferBytes(m_receivedSize, m_expectedSize, false);
    m_surface.SetControlText(ESurfaceControl::Rate, "");

    if (m_resumedAt == 0 && !OpenFromStart(path, localName)) {
        m_pHttpFile.reset();
        return false;
    }
    // Without a validator nothing could prove later that kept bytes are of this
    // version of the file: such a download is never resumed. A continuation
    // keeps the validator its If-Range matched.
    if (m_resumedAt == 0) m_resume = {url, m_expectedSize, 0, m_answerHead.Validator()};
    m_bResumable = m_bResumable && !m_resume.validator.empty() && platform::RegularFileExists(path);
    m_nextSaveCheck = m_resumedAt;
    m_lastSaveNs = platform::PerformanceCounter();
    m_localFile.ExpectSize(m_expectedSize);
    if (m_bHashing) {
        m_pHasher = std::make_unique<platform::CThreadedSha256>();
        if (m_resumedAt > 0) HashKeptBytes();
    }
    if (m_bCountTotal && m_resumedAt > 0) {
        m_totalReceived += m_resumedAt;
        m_surface.TotalProgressBar().SetPos(static_cast<uint64_t>(m_totalReceived));
    }
    m_surface.BeginFileProgress(m_expectedSize, m_resumedAt);
    return true;
}

void CHttpTransfer::HashKeptBytes() {
    // Read once, when the download resumes: the whole file's digest is then
    // that of the kept bytes followed by the new ones as they arrive.
    platform::CFile kept;
    std::vector<char> block(kKeptHashBlock);
    int64_t left = m_resumedAt;
    if (kept.Open(m_strLocalPath, platform::CFile::Mode::Read)) {
        while (left > 0) {
            size_t want = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(block.size())));
            if (!kept.ReadExact(block.data(), want)) break;
            m_pHasher->Update(block.data(), want);
            left -= static_cast<int64_t>(want);
        }
    }
    // Without every kept byte there is no digest, and the download is refused.
    if (left > 0) m_pHasher.reset();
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
        SettleResumeRecord();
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
        SettleResumeRecord();
        return DownloadFailed;
    }
    if (m_pHasher) m_pHasher->Update(m_transferBuffer.data(), static_cast<size_t>(count));
    SaveProgressNowAndThen();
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
    if (m_localFile.IsOpen()) SettleResumeRecord();
    m_localFile.Close();
    m_pHttpFile.reset();
}

void CHttpTransfer::SettleResumeRecord() {
    if (!m_bResumable) return;
    int64_t written = m_localFile.Written();
    if (written < m_expectedSize) {
        if (written > m_resume.kept) SaveResumeRecord();
        return;
    }
    // Complete (or longer than announced, and so damaged): nothing is ever
    // resumed from it, so that a damaged archive is fetched anew, not continued.
    m_bResumable = false;
    if (m_resume.kept > 0) RemoveResumeRecord(m_strLocalPath);
    m_resume.kept = 0;
}

void CHttpTransfer::SaveProgressNowAndThen() {
    if (!m_bResumable || m_localFile.Written() < m_nextSaveCheck) return;
    // The clock is looked at once per this many bytes, not on every read.
    constexpr int64_t kCheckBytes = 64 * 1024;
    m_nextSaveCheck = m_localFile.Written() + kCheckBytes;
    int64_t now = platform::PerformanceCounter();
    if ((now - m_lastSaveNs) * 1000 / platform::PerformanceFrequency() < static_cast<int64_t>(m_resumeSaveMs)) return;
    if (m_localFile.Written() < m_expectedSize) SaveResumeRecord();
    m_lastSaveNs = now;
}

bool CHttpTransfer::SaveResumeRecord() {
    // Only bytes that are on disk are counted: after a crash the file's length
    // says nothing, since its announced size was reserved at the first write.
    if (!m_localFile.Flush()) return false;
    SResumeRecord record = m_resume;
    record.kept = m_localFile.Written();
    if (!WriteResumeRecord(m_strLocalPath, record)) return false;
    m_resume = record;
    return true;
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
