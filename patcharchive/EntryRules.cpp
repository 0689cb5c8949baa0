/*
 * Judges each archive entry before anything is written. It decides whether the entry may be
 * written and whether it is a folder or a file, so extraction and the write-free check refuse the
 * same entries in the same words. It also fixes the buffer sizes a patch is read with, and words
 * the failures of OpenEntry, CloseEntry and the readers.
 */
#include "patcharchive/EntryRules.h"

#include "patcharchive/EntryPath.h"
#include "patcharchive/ZipArchive.h"

namespace {

// Passed to CZipArchive::SetBufferSizes as the storage's write buffer; that method raises anything
// below 1024 to 1024.
constexpr int kWriteBufferSize = 1500000;
constexpr int kReadBufferSize = 16384;
constexpr int kSearchBufferSize = 32768;

}  // namespace

void SetPatchBufferSizes(CZipArchive& archive) {
    archive.SetBufferSizes(kWriteBufferSize, kReadBufferSize, kSearchBufferSize);
}

EntryPlan PlanEntry(const CZipFileHeader& header) {
    EntryPlan plan;
    plan.name = header.GetFileName();
    plan.relative = StripEntryRoot(plan.name);
    std::string refusal = header.GetNameProblem();
    // A problem the header itself reports takes precedence; the path rules run only when the
    // header reports none.
    if (refusal.empty()) refusal = RefuseEntryName(plan.relative);
    if (!refusal.empty()) {
        plan.refusal = "refused entry '" + plan.name + "': " + refusal;
        return plan;
    }
    bool folderName = plan.relative.empty() || plan.relative.back() == '\\';
    // A directory flag always makes a folder. A name ending in '\' makes one only when the entry
    // announces no bytes, since bytes would have nowhere to go.
    plan.folder = header.IsDirectory() || (folderName && header.m_uUncomprSize == 0);
    // Example: "data\" announcing 10 bytes without a directory flag is refused. So is a name that
    // strips to nothing, such as "C:\", when it carries bytes.
    if (!plan.folder && folderName) plan.refusal = "entry '" + plan.name + "' has no file name";
    return plan;
}

std::string DescribeOpenRefusal(const CZipFileHeader& header) {
    const std::string name = header.GetFileName();
    // AES is tested before the general encryption flag so that it gets its own reason.
    if (header.IsAesEncrypted()) return "entry '" + name + "': AES encryption is not supported";
    if (header.IsEncrypted()) return "entry '" + name + "' is encrypted";
    return "cannot open entry '" + name + "'";
}

std::string DescribeCloseResult(const std::string& name, int result) {
    switch (result) {
        case CZipArchive::kEntryShort:
            return "entry '" + name + "': the entry holds fewer bytes than its header announces";
        case CZipArchive::kEntryAttributesFailed: return "entry '" + name + "': cannot set the file's attributes";
        // Any other result is worded as a time failure. That includes kEntryNotClosed, which
        // CloseEntry returns when the file's time cannot be set.
        default: return "entry '" + name + "': cannot set the file's time";
    }
}

std::string NamingTheEntry(const std::string& entry, const std::string& reason) {
    return entry.empty() ? reason : "entry '" + entry + "': " + reason;
}
