// CZipArchive::ExtractEntry: one entry of a patch written into the game folder.
#include <cstring>

#include "patcharchive/EntryPath.h"
#include "patcharchive/EntryRules.h"
#include "patcharchive/IExtractionHost.h"
#include "patcharchive/ZipArchive.h"
#include "platform/FileSystem.h"
#include "platform/TargetFolder.h"

namespace {

constexpr uint32_t kChunkSize = 65535;

std::string OsText(int error) { return error ? std::string(": ") + std::strerror(error) : std::string(); }

std::string FolderOf(const std::string& nativePath) {
    size_t slash = nativePath.find_last_of('/');
    return slash == std::string::npos ? std::string() : nativePath.substr(0, slash);
}

// The file of an entry that fails is removed: what it holds is no game file, and
// a later look at the folder should not take it for one. A stopped entry stays,
// cut short, as a stopped extraction leaves it.
class CPartialTarget {
public:
    explicit CPartialTarget(std::string nativePath) : m_path(std::move(nativePath)) {}
    ~CPartialTarget() {
        if (!m_bKept) platform::RemoveFile(m_path);
    }
    CPartialTarget(const CPartialTarget&) = delete;
    CPartialTarget& operator=(const CPartialTarget&) = delete;
    void Keep() { m_bKept = true; }

private:
    std::string m_path;
    bool m_bKept = false;
};

}  // namespace

void ExtractionProgress::Reset() {
    written = 0;
    counter = 0;
    failure.clear();
    host.SetExtractedBytes(0);
}

void ExtractionProgress::Advance(uint32_t count) {
    written += count;
    counter += count;
    host.SetExtractedBytes(counter);
    host.SetFileProgressPos(written);
}

bool CZipArchive::ExtractEntry(int index, std::string_view destination, ExtractionProgress& progress) {
    CZipFileHeader header;
    if (!GetEntryInfo(header, index)) {
        progress.failure = "no entry " + std::to_string(index);
        return false;
    }
    if (!progress.target || progress.target->Root() != destination) progress.target.emplace(destination);
    platform::CTargetFolder& target = *progress.target;
    EntryPlan plan = PlanEntry(header);
    progress.entry = plan.name;
    // Nothing of an entry is written before its whole route is known to stay inside.
    platform::CTargetFolder::Resolved resolved;
    if (plan.refusal.empty()) {
        resolved = target.Resolve(plan.relative);
        if (resolved.crossesLink) plan.refusal = "refused entry '" + plan.name + "': a symbolic link lies on the way";
    }
    if (!plan.refusal.empty()) {
        progress.failure = plan.refusal;
        return false;
    }
    if (plan.folder) {
        target.MakeFolders(resolved.native);
        // A read-only folder stays writable, as on the game's platform, where the
        // flag does not keep files from being made in it.
        platform::CTargetFolder::SetAttributes(resolved.native, header.GetAttributes() & ~platform::kAttributeReadOnly);
        return true;
    }
    if (!OpenEntry(index)) {
        progress.failure = DescribeOpenRefusal(header);
        return false;
    }
    std::string targetPath = BuildTargetPath(destination, plan.relative);
    platform::COutputFile file;
    if (!target.MakeFolders(FolderOf(resolved.native)) || !target.CreateFile(file, resolved.native)) {
        progress.failure = "cannot create " + targetPath + OsText(file.LastError());
        CloseEntry({}, true);
        return false;
    }
    CPartialTarget partial(resolved.native);
    CZipAutoBuffer chunk(kChunkSize);
    uint32_t count = 0;
    do {
        count = ReadEntry(chunk.Data(), kChunkSize);
        if (count && !file.Write(chunk.Data(), count)) {
            progress.failure = "cannot write " + targetPath + OsText(file.LastError());
            CloseEntry({}, true);
            return false;
        }
        if (progress.host.IsStopRequested()) {
            file.Close();
            partial.Keep();
            FinishEntry(resolved.native, false, true);
            return true;
        }
        progress.Advance(count);
    } while (count == kChunkSize);
    if (!file.Close()) {
        progress.failure = "cannot write " + targetPath + OsText(file.LastError());
        CloseEntry({}, true);
        return false;
    }
    int result = FinishEntry(resolved.native, false, true);
    if (result != kEntryComplete) {
        progress.failure = DescribeCloseResult(plan.name, result);
        return false;
    }
    partial.Keep();
    return true;
}
