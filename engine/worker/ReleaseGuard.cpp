/*
 * Builds the signed release's verdicts. Load turns the guard on when the working folder holds the
 * key file, and reads its keys. AcceptList judges each fetched list against those keys, the last
 * accepted Serial and the clock, and keeps the list's integrity entries only when it accepts.
 * CheckListed, CheckAnnouncedSize and CheckArrived then judge each download against those entries
 * by its list name. A refusal pairs a shown text (string table text plus code) with a reason for
 * the failure detail; an empty one lets the run go on.
 */
#include "engine/worker/ReleaseGuard.h"

#include "engine/records/PatchHost.h"
#include "engine/records/VersionRecords.h"
#include "engine/surface/StringTable.h"
#include "platform/FileSystem.h"
#include "platform/KeyFiles.h"

namespace {

// "更新列表的签名无效.c51": the message of a refused list.
std::string ListRefusalText(ListVerdict verdict) {
    // Accepted gives an empty text, but AcceptList calls this only for refusals.
    switch (verdict) {
        case ListVerdict::NoSignature: return LoadStringText(136) + "c50";
        case ListVerdict::BadSignature: return LoadStringText(137) + "c51";
        case ListVerdict::NoIntegritySection: return LoadStringText(138) + "c52";
        case ListVerdict::Malformed: return LoadStringText(139) + "c53";
        case ListVerdict::LowerSerial: return LoadStringText(140) + "c54";
        case ListVerdict::Expired: return LoadStringText(141) + "c55";
        case ListVerdict::Accepted: break;
    }
    return {};
}

}  // namespace

// A patch is looked up under its integrity name and named by its archive name; not being a
// launcher, its refusals carry c56 or c57.
SListedDownload ListedPatch(uint32_t patchNumber) {
    return {false, PatchIntegrityName(patchNumber), PatchFileName(patchNumber)};
}

SListedDownload ListedLauncher(bool testChannel) {
    const char* name = testChannel ? kTestUpdaterFile : kNewUpdaterFile;
    return {true, name, name};
}

// Everything is reset first, so a run never keeps the keys or list of an earlier one. Without the
// key file the guard stays off and nothing is refused.
SRefusal CReleaseGuard::Load(const CVersionRecords& records) {
    m_bOn = false;
    m_keys.clear();
    m_integrity = ReleaseIntegrity();
    const std::string path = records.File(platform::kTrustedKeyFile);
    if (!platform::PathExists(path)) return {};
    // On before the read: an unreadable key file refuses, and RunSequence ends the run on it.
    m_bOn = true;
    std::string error;
    if (platform::ReadPublicKeyFile(path, m_keys, error)) return {};
    return {LoadStringText(135) + "c49", std::string(platform::kTrustedKeyFile) + ": " + error};
}

SRefusal CReleaseGuard::AcceptList(const std::optional<std::string>& list, const std::optional<std::string>& signature,
                                   const std::string& noSignature, uint64_t lastAcceptedSerial, int64_t nowUtc) {
    // Cleared before any check, so after a refused list every file fails CheckListed.
    m_integrity = ReleaseIntegrity();
    if (!signature) return {ListRefusalText(ListVerdict::NoSignature), noSignature};
    // VerifyFetchedList leaves this empty when the file could not be read or exceeded
    // kGuardedListLimit.
    if (!list) {
        return {ListRefusalText(ListVerdict::Malformed), std::string(kVersionListFile) +
                                                             " cannot be read whole (at most " +
                                                             std::to_string(kGuardedListLimit) + " bytes)"};
    }
    ListVerification verdict = VerifyVersionList(*list, *signature, m_keys, lastAcceptedSerial, nowUtc);
    if (!verdict.Accepted()) return {ListRefusalText(verdict.verdict), verdict.reason};
    m_integrity = std::move(verdict.integrity);
    return {};
}

SRefusal CReleaseGuard::DownloadRefusal(const SListedDownload& file, bool listed, std::string reason) const {
    // "下载失败: pv0002.patch 与签名的更新列表不符.c57", as c32 names its file.
    const char* code = file.bLauncher ? (listed ? "c59" : "c58") : (listed ? "c57" : "c56");
    return {LoadStringText(103) + ": " + file.fileName + " " + LoadStringText(listed ? 143 : 142) + code,
            std::move(reason)};
}

SRefusal CReleaseGuard::CheckListed(const SListedDownload& file) const {
    if (m_integrity.Find(file.listName)) return {};
    return DownloadRefusal(
        file, false,
        "the signed list (Serial " + std::to_string(m_integrity.serial) + ") does not list " + file.listName);
}

SRefusal CReleaseGuard::CheckAnnouncedSize(const SListedDownload& file, int64_t announced) const {
    const ListedFile* listed = m_integrity.Find(file.listName);
    // Not found, so CheckListed refuses it as unlisted.
    if (!listed) return CheckListed(file);
    // A negative announcement never matches, so it is refused as well; for example, a list giving
    // 1048576 bytes against a host announcing 1048000 refuses a patch with c57.
    if (announced >= 0 && static_cast<uint64_t>(announced) == listed->size) return {};
    return DownloadRefusal(file, true,
                           "the host announces " + std::to_string(announced) + " bytes where the list says " +
                               std::to_string(listed->size));
}

SRefusal CReleaseGuard::CheckArrived(const SListedDownload& file, uint64_t size,
                                     const std::optional<platform::Sha256Digest>& digest) const {
    const ListedFile* listed = m_integrity.Find(file.listName);
    if (!listed) return CheckListed(file);
    // An empty text means size and digest both agree; otherwise that text becomes the reason.
    std::string mismatch = listed->Mismatch(size, digest);
    if (mismatch.empty()) return {};
    return DownloadRefusal(file, true, std::move(mismatch));
}
