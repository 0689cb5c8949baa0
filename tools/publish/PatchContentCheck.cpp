/*
 * Reads a patch archive through the patch reader into a sink that counts every entry and keeps
 * only what the launcher acts on at the game folder's top: the bytes of update.vah and delete.lst,
 * the size of update.vaf and whether Version.ini is there. CheckPatchContent then fails a
 * Version.ini entry and hands the rest to CheckUpdatePack and CheckDeleteList. Each adds FAIL or
 * note findings against `what` and appends a phrase to `summary`. Every check runs even after an
 * earlier one fails, so one pass reports all problems.
 */
#include "tools/publish/PatchContentCheck.h"

#include <optional>

#include "pack/DeleteList.h"
#include "pack/PackName.h"
#include "pack/PackUpdater.h"
#include "pack/PackVerify.h"
#include "pack/QuietPackHost.h"
#include "patcharchive/PatchReading.h"
#include "tools/publish/Counted.h"

namespace {

// The files of the game folder's top that a patch's entries can land on.
struct PatchFiles : IPatchEntrySink {
    // Counts every entry the reader delivers, repeats of one name included.
    size_t files = 0;
    std::optional<std::string> updateHeader;  // update.vah
    std::optional<uint64_t> updateDataSize;   // update.vaf
    std::optional<std::string> deleteList;
    bool bVersionRecord = false;
    // Where Consume appends the current entry's bytes, or null for an entry whose contents are not
    // kept; BeginFile resets it for each entry so one entry's bytes never land in another's
    // string.
    std::string* pTarget = nullptr;

    void BeginFile(const std::string& relative, uint64_t size) override {
        ++files;
        pTarget = nullptr;
        // emplace() replaces any earlier value, so a repeated update.vah or delete.lst keeps only
        // the last entry's bytes, as the extraction does.
        if (Is(relative, "update.vah")) pTarget = &updateHeader.emplace();
        if (Is(relative, "delete.lst")) pTarget = &deleteList.emplace();
        // Only the size of update.vaf is kept, not its bytes, since the pack check needs nothing
        // more of it.
        if (Is(relative, "update.vaf")) updateDataSize = size;
        if (Is(relative, "Version.ini")) bVersionRecord = true;
    }
    void Consume(const char* bytes, size_t count) override {
        if (pTarget) pTarget->append(bytes, count);
    }
    // The extraction writes a later entry of the same name over an earlier one.
    static bool Is(const std::string& relative, std::string_view name) { return pack::NamesEqual(relative, name); }
};

// The merge of the update pack, as far as it can be told without the game pack.
bool CheckUpdatePack(const PatchFiles& patch, const std::string& what, CHostFindings& findings, std::string& summary) {
    // Neither half present: the patch carries no update pack and there is nothing to judge.
    if (!patch.updateHeader && !patch.updateDataSize) return true;
    if (!patch.updateHeader || !patch.updateDataSize) {
        findings.Fail(what, std::string(patch.updateHeader ? "update.vah without update.vaf"
                                                           : "update.vaf without "
                                                             "update.vah") +
                                ": the merge cannot find its other half");
        return false;
    }
    // The header is loaded into a pack updater over a quiet host and no game pack, so only the
    // update pack's own consistency with update.vaf's size can be judged.
    CQuietPackHost host;
    CPackUpdater pack(host);
    CHeaderReader reader(*patch.updateHeader);
    if (!pack.LoadUpdateHeader(reader)) {
        findings.Fail(what, "update.vah is no update pack header the merge can read");
        return false;
    }
    if (std::optional<std::string> problem = FindUpdatePackProblem(pack, *patch.updateDataSize)) {
        findings.Fail(what, *problem);
        return false;
    }
    // For example two files in the update pack append ", update pack of 2 files".
    summary += ", update pack of " + Counted(CountPackFiles(pack.UpdateRoot()), "file");
    return true;
}

bool CheckDeleteList(const PatchFiles& patch, const std::string& what, CHostFindings& findings, std::string& summary) {
    if (!patch.deleteList) return true;
    // Serious findings fail the patch; the others are only noted, and each is prefixed "delete.lst
    // ".
    bool sound = true;
    for (const DeleteListFinding& finding : FindDeleteListProblems(*patch.deleteList)) {
        if (finding.serious) {
            findings.Fail(what, "delete.lst " + finding.text);
            sound = false;
        } else {
            findings.Note(what, "delete.lst " + finding.text);
        }
    }
    // delete.lst is named in the summary even when its lines have problems.
    summary += ", delete.lst";
    return sound;
}

}  // namespace

bool CheckPatchContent(const std::string& archivePath, const std::string& what, CHostFindings& findings,
                       std::string& summary) {
    PatchFiles patch;
    // An empty string means every entry was read; anything else is the reader's failure.
    std::string failure = ReadPatchArchive(archivePath, patch);
    if (!failure.empty()) {
        // The reader names the archive it read: here a file in memory, not the URL.
        std::string suffix = " (" + archivePath + ")";
        // For a path /tmp/p the suffix " (/tmp/p)" is cut only when the message ends with exactly
        // it, so the finding, already filed against the URL, does not name the memory file.
        if (failure.ends_with(suffix)) failure.resize(failure.size() - suffix.size());
        findings.Fail(what, "the launcher cannot extract it (解压缩失败c12): " + failure);
        return false;
    }
    // The summary is set here, not appended to; the two checks below append to it.
    summary = Counted(patch.files, "file") + " read, every CRC-32 matches";
    bool sound = true;
    if (patch.bVersionRecord) {
        findings.Fail(what, "it carries Version.ini, which would replace every player's installation record");
        sound = false;
    }
    // Each check is called before `&& sound`, so an earlier failure never short-circuits a later
    // check.
    sound = CheckUpdatePack(patch, what, findings, summary) && sound;
    sound = CheckDeleteList(patch, what, findings, summary) && sound;
    return sound;
}
