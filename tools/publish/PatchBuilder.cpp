/*
 * Builds patch archive N from an old and a new installation. Unless forced, refusals are gathered
 * first: the number's own problems, and an unsigned change on a signed host. A signer is prepared
 * when a key is given. The installations are then compared, in a temporary staging folder that is
 * removed on every return. Pack entries are matched by case-insensitive path and stored bytes, and
 * loose files by their bytes. The changed pack entries go to update.vah/update.vaf, and the
 * archive is written under a partial name and renamed. Only then is the published list set to the
 * number, signed or not.
 */
#include "tools/publish/PatchBuilder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <unordered_map>

#include "engine/records/ResumeRecord.h"
#include "engine/records/VersionRecords.h"
#include "pack/PackName.h"
#include "pack/QuietPackHost.h"
#include "platform/AsciiCase.h"
#include "platform/CodePage.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/NamedMutex.h"
#include "platform/ProfileFile.h"
#include "tools/publish/PackSnapshot.h"
#include "tools/publish/PublishedList.h"
#include "tools/publish/ReleaseRules.h"
#include "tools/publish/ReleaseSigner.h"
#include "tools/publish/SourceTree.h"
#include "tools/publish/ZipWriter.h"

namespace fs = std::filesystem;

namespace {

// The modification time for an archive entry; the current time is used when stat fails.
std::time_t ModifiedTime(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_mtime : std::time(nullptr);
}

// Two files count as the same only when both open, their sizes match and every piece matches. A
// file that cannot be opened counts as different.
bool SameFileBytes(const std::string& a, const std::string& b) {
    platform::CFile left, right;
    if (!left.Open(a, platform::CFile::Mode::Read) || !right.Open(b, platform::CFile::Mode::Read)) return false;
    if (left.Size() != right.Size()) return false;
    std::vector<char> x(1 << 16), y(1 << 16);
    while (true) {
        size_t n = left.Read(x.data(), x.size());
        // Both files are read in 64 KiB pieces, and a shorter piece from either side ends the
        // comparison.
        if (right.Read(y.data(), y.size()) != n || !std::equal(x.begin(), x.begin() + static_cast<long>(n), y.begin()))
            return false;
        if (n < x.size()) return true;
    }
}

bool SameRegionBytes(platform::CFile& oldData, const PackFileEntry& oldEntry, platform::CFile& newData,
                     const PackFileEntry& newEntry) {
    // Different sizes mean different bytes, with nothing read.
    if (oldEntry.Size != newEntry.Size) return false;
    if (!oldData.Seek(oldEntry.Offset) || !newData.Seek(newEntry.Offset)) return false;
    std::vector<char> x(1 << 16), y(1 << 16);
    uint64_t left = oldEntry.Size;
    while (left > 0) {
        // The last piece is smaller when the size is not a multiple of 64 KiB; a short read on
        // either side counts as different.
        size_t n = static_cast<size_t>(std::min<uint64_t>(left, x.size()));
        if (oldData.Read(x.data(), n) != n || newData.Read(y.data(), n) != n) return false;
        if (!std::equal(x.begin(), x.begin() + static_cast<long>(n), y.begin())) return false;
        left -= n;
    }
    return true;
}

// Copies one pack file's bytes from the new data file to the end of update.vaf,
// followed by the zero byte every region ends with.
bool CopyRegion(platform::CFile& from, const PackFileEntry& entry, platform::CFile& to) {
    if (!from.Seek(entry.Offset)) return false;
    std::vector<char> buffer(1 << 16);
    uint64_t left = entry.Size;
    while (left > 0) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
        if (from.Read(buffer.data(), n) != n || !to.Write(buffer.data(), n)) return false;
        left -= n;
    }
    return to.Write("", 1);
}

// `changed` points into the new snapshot's files, so that snapshot must outlive the diff.
struct PackDiff {
    std::vector<const PackSnapshotFile*> changed;
    std::vector<std::string> removed;
};

constexpr const char* kStopped = "stopped; nothing was published";

PackDiff ComparePacks(const PackSnapshot& oldPack, const PackSnapshot& newPack, const StopTest& stop,
                      std::string& error) {
    PackDiff diff;
    std::unordered_map<std::string, const PackSnapshotFile*> oldByPath, newByPath;
    // Paths are keyed in lower ASCII case; with try_emplace, the first of two paths that differ
    // only in case wins.
    for (const PackSnapshotFile& file : oldPack.files) oldByPath.try_emplace(platform::ToLowerAscii(file.path), &file);
    for (const PackSnapshotFile& file : newPack.files) newByPath.try_emplace(platform::ToLowerAscii(file.path), &file);
    platform::CFile oldData, newData;
    // The old data file is opened only when an old pack is present.
    if (!newData.Open(newPack.dataFile, platform::CFile::Mode::Read) ||
        (oldPack.present && !oldData.Open(oldPack.dataFile, platform::CFile::Mode::Read))) {
        error = "a data.vaf cannot be opened";
        return diff;
    }
    for (const PackSnapshotFile& file : newPack.files) {
        if (StopRequested(stop)) {
            error = kStopped;
            return diff;
        }
        auto old = oldByPath.find(platform::ToLowerAscii(file.path));
        // A path missing from the old pack or with different stored bytes goes into the update.
        if (old == oldByPath.end() || !SameRegionBytes(oldData, old->second->entry, newData, file.entry)) {
            diff.changed.push_back(&file);
        }
    }
    for (const PackSnapshotFile& file : oldPack.files) {
        // A removed file keeps the spelling it had in the old pack.
        if (!newByPath.count(platform::ToLowerAscii(file.path))) diff.removed.push_back(file.path);
    }
    return diff;
}

// Writes update.vah/update.vaf for the changed entries into `staging`.
bool WriteUpdatePack(const PackSnapshot& newPack, const PackDiff& diff, const std::string& staging,
                     const StopTest& stop, std::string& error) {
    platform::CFile from, to;
    if (!from.Open(newPack.dataFile, platform::CFile::Mode::Read) ||
        !to.Open(staging + "/update.vaf", platform::CFile::Mode::Create)) {
        error = "cannot write the update pack";
        return false;
    }
    CQuietPackHost host;
    CPackUpdater update(host, staging);
    // Offsets start at 0 because update.vaf holds only the changed regions, in the order of
    // `diff.changed`.
    uint64_t offset = 0;
    for (const PackSnapshotFile* file : diff.changed) {
        if (StopRequested(stop)) {
            error = kStopped;
            return false;
        }
        if (!CopyRegion(from, file->entry, to)) {
            error = "cannot copy " + platform::GbkToUtf8(file->path) + " into the update pack";
            return false;
        }
        // The entry is copied whole, and only its offset changes to its place in update.vaf.
        PackFileEntry entry = file->entry;
        entry.Offset = offset;
        offset += RegionLength(entry);
        update.InsertPath(file->path, entry);
    }
    std::string header =
        update.BuildGameHeader(newPack.stamp, static_cast<uint32_t>(diff.changed.size()), newPack.headerBlock);
    if (!to.Close() || !platform::WriteFileAtomically(staging + "/update.vah", header)) {
        error = "cannot write the update pack";
        return false;
    }
    return true;
}

std::vector<std::string> ChangedLooseFiles(const PatchBuildRequest& request, PatchBuildResult& result) {
    std::vector<std::string> changed;
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(request.newFolder, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        if (StopRequested(request.stop)) {
            result.error = kStopped;
            return {};
        }
        // Symbolic links and anything that is not a regular file are never put into a patch.
        if (!it->is_regular_file(ignored) || it->is_symlink(ignored)) continue;
        std::string relative = fs::relative(it->path(), request.newFolder, ignored).generic_string();
        // Files that the launcher keeps itself are never shipped as loose files.
        if (IsLauncherOwnedFile(relative)) continue;
        std::string old = platform::ToNativePath(request.oldFolder + "/" + relative);
        // A file whose bytes equal the old one is left out.
        if (platform::RegularFileExists(old) && SameFileBytes(old, it->path().string())) continue;
        // The archive marks its names as UTF-8, and the game can only reach a file
        // whose name its code page can hold.
        if (!CheckGameFileName(relative, result.error)) {
            result.error = "loose file " + result.error;
            return {};
        }
        changed.push_back(relative);
    }
    // This second walk only warns: a loose file that is gone from the new folder stays on players'
    // disks.
    for (auto it = fs::recursive_directory_iterator(request.oldFolder, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        if (!it->is_regular_file(ignored)) continue;
        std::string relative = fs::relative(it->path(), request.oldFolder, ignored).generic_string();
        if (!IsLauncherOwnedFile(relative) && !platform::RegularFileExists(request.newFolder + "/" + relative)) {
            result.warnings.push_back("loose file " + relative +
                                      " is gone from the new folder; patches never remove loose files");
        }
    }
    // Sorted, so that the archive lists its loose files in name order.
    std::sort(changed.begin(), changed.end());
    return changed;
}

struct PatchContent {
    PackDiff pack;
    std::vector<std::string> looseFiles;
    bool Empty() const { return pack.changed.empty() && pack.removed.empty() && looseFiles.empty(); }
};

// Compares the two installations; the update pack is written into `staging`.
bool ComparePatchContent(const PatchBuildRequest& request, const std::string& staging, PatchContent& content,
                         PatchBuildResult& result) {
    // Both snapshots report into the same error text, and an error from either one stops the
    // comparison.
    PackSnapshot oldPack = ReadPackSnapshot(request.oldFolder, result.error);
    PackSnapshot newPack = ReadPackSnapshot(request.newFolder, result.error);
    if (!result.error.empty()) return false;
    // There are three cases. A new pack is compared with the old one. An old pack with no new one
    // gives a warning and is left alone. With neither, nothing is done.
    if (newPack.present) {
        content.pack = ComparePacks(oldPack, newPack, request.stop, result.error);
        if (!result.error.empty()) return false;
        // The update pack is written only when entries changed; removals alone travel in
        // delete.lst.
        if (!content.pack.changed.empty() &&
            !WriteUpdatePack(newPack, content.pack, staging, request.stop, result.error)) {
            return false;
        }
    } else if (oldPack.present) {
        result.warnings.push_back("the new folder has no data.vah: the pack is left as it is");
    }
    content.looseFiles = ChangedLooseFiles(request, result);
    return result.error.empty();
}

// Writes the archive beside its place and renames it there once it is complete.
bool WriteArchive(const PatchBuildRequest& request, const PatchContent& content, const std::string& staging,
                  const std::string& archivePath) {
    std::string partial = archivePath + ".partial";
    CZipWriter zip;
    zip.SetStopTest(request.stop);
    bool ok = zip.Create(partial);
    // Once `ok` is false, the && stops every later step, so the first failure ends the writing.
    for (const std::string& relative : content.looseFiles) {
        std::string source = request.newFolder + "/" + relative;
        ok = ok && zip.AddFileFromDisk(relative, source, ModifiedTime(source));
    }
    if (!content.pack.changed.empty()) {
        // Both update pack files are dated with the time of the build.
        ok = ok && zip.AddFileFromDisk("update.vah", staging + "/update.vah", std::time(nullptr)) &&
             zip.AddFileFromDisk("update.vaf", staging + "/update.vaf", std::time(nullptr));
    }
    if (!content.pack.removed.empty()) {
        std::string list;
        // The removed pack paths, each followed by CRLF.
        for (const std::string& path : content.pack.removed) list += path + "\r\n";
        ok = ok && zip.AddFile("delete.lst", list, std::time(nullptr));
    }
    ok = ok && zip.Finish() && std::rename(partial.c_str(), archivePath.c_str()) == 0;
    // On any failure the partial archive is removed, and an archive that was already published is
    // not touched.
    if (!ok) std::remove(partial.c_str());
    return ok;
}

// Writes or updates the published list so that it publishes `number`, in one
// write, signed when `signer` is given.
bool PublishPatchNumber(const std::string& outRoot, uint32_t number, CReleaseSigner* signer, std::string& error) {
    const std::string path = PublishedListPath(outRoot);
    // A new list starts empty and gets CheckVersion and UpdaterVersion. An existing list keeps all
    // its keys except PatchFileVersion.
    const bool fresh = !platform::RegularFileExists(path);
    std::optional<std::string> old = fresh ? std::optional<std::string>("") : platform::ReadWholeFile(path);
    if (!old) {
        error = "cannot read " + path;
        return false;
    }
    std::string list = std::move(*old);
    if (fresh) {
        list = platform::WithProfileString(list, kVersionSection, "CheckVersion", std::to_string(kValidCheckVersion));
        list = platform::WithProfileString(list, kVersionSection, "UpdaterVersion", std::to_string(kOwnUpdaterVersion));
    }
    list = platform::WithProfileString(list, kVersionSection, "PatchFileVersion", std::to_string(number));
    // With a signer, the signer writes and signs the list, and its error text is kept.
    if (signer) return signer->Publish(list, error);
    if (platform::WriteFileAtomically(path, list)) return true;
    error = "cannot write " + path;
    return false;
}

// A list changed without a new signature is refused by every launcher that
// verifies: on a signed host a patch is published signed.
std::string UnsignedOnSignedHostRefusal(const std::string& root) {
    const std::string signature = PublishedSignaturePath(root);
    // The refusal applies only to a host that already has a signature file.
    if (!platform::PathExists(signature)) return {};
    return signature +
           " exists: launchers that hold the host's key refuse a list changed without a new "
           "signature; pass --sign NAME.key (or --force)";
}

}  // namespace

PatchBuildResult BuildPatch(const PatchBuildRequest& request) {
    PatchBuildResult result;
    if (!platform::FolderExists(request.oldFolder) || !platform::FolderExists(request.newFolder)) {
        result.error = "--old and --new must name existing folders";
        return result;
    }
    if (!request.force) {
        // Refusals are collected rather than returned one at a time; --force skips all of them.
        result.refusals = FindNumberRefusals(request.outRoot, request.number);
        // The unsigned-list refusal only matters when no signing key was given.
        std::string unsignedList = request.signingKey.empty() ? UnsignedOnSignedHostRefusal(request.outRoot) : "";
        if (!unsignedList.empty()) result.refusals.push_back(unsignedList);
    }
    if (!result.refusals.empty()) return result;
    std::optional<CReleaseSigner> signer;
    if (!request.signingKey.empty()) {
        SigningRequest signing{request.signingKey, request.expires, std::nullopt, request.stop};
        // The signer is prepared before anything is compared or written, so a key problem stops
        // the build early.
        if (!signer.emplace().Prepare(request.outRoot, signing, result.error)) return result;
    }

    // mkdtemp turns the XXXXXX into a unique name; the Cleanup below removes the folder on every
    // return.
    std::string staging = (fs::temp_directory_path() / "velmor-mkpatch-XXXXXX").string();
    if (!mkdtemp(staging.data())) {
        result.error = "cannot create a staging folder";
        return result;
    }
    struct Cleanup {
        std::string path;
        ~Cleanup() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } cleanup{staging};

    PatchContent content;
    bool compared = ComparePatchContent(request, staging, content, result);
    // A stop requested during the comparison ends the build even when the comparison itself
    // finished.
    result.stopped = StopRequested(request.stop);
    if (!compared || result.stopped) return result;
    // An empty patch is refused unless forced; with --force an archive with no entries is written.
    if (content.Empty() && !request.force) {
        result.refusals.push_back(EmptyPatchRefusal(request.oldFolder, request.newFolder));
        return result;
    }

    std::string folder = request.outRoot + "/velmor/patch";
    std::error_code createError;
    fs::create_directories(folder, createError);
    result.archivePath = PublishedPatchPath(request.outRoot, request.number);
    // Whether an archive was already there decides below whether a failed publish may delete it.
    bool replacing = platform::PathExists(result.archivePath);
    if (!WriteArchive(request, content, staging, result.archivePath)) {
        result.stopped = StopRequested(request.stop);
        result.error = result.stopped ? kStopped : "cannot write " + result.archivePath;
        return result;
    }
    // The archive's rename is flushed to disk before the list that names it is written.
    platform::SyncFolder(folder);
    if (!PublishPatchNumber(request.outRoot, request.number, signer ? &*signer : nullptr, result.error)) {
        // Unpublished, a new archive would only stand in the way of the next try.
        // A list written without its signature names the archive: it stays.
        if (!replacing && !(signer && signer->ListWritten())) std::remove(result.archivePath.c_str());
        result.stopped = StopRequested(request.stop);
        if (result.stopped) result.error = kStopped;
        return result;
    }
    // The serial of the list the signer published.
    if (signer) result.serial = signer->Integrity().serial;
    result.looseFiles = std::move(content.looseFiles);
    result.packFiles = content.pack.changed.size();
    result.deletedPackFiles = content.pack.removed.size();
    result.ok = true;
    return result;
}

// A launcher-owned name is matched only at the top of the game folder and ignoring ASCII case. For
// example "VERSION.INI" is owned but "data/version.ini" is not.
bool IsLauncherOwnedFile(const std::string& relativePath) {
    static const char* const kOwned[] = {"version.ini",
                                         "updater.uif",
                                         "updateversion.ini",
                                         "updateversion-qrx-.ini",
                                         "new_updater.exe",
                                         "updateversion.ini.sig",
                                         "velmor.pub",
                                         "velmor-launcher",
                                         "velmor",
                                         "data.vah",
                                         "data.vaf",
                                         "update.vah",
                                         "update.vaf",
                                         "update.log",
                                         "delete.lst",
                                         platform::kFolderLockFile};
    if (relativePath.find('/') != std::string::npos) return false;
    // A download's side file speaks for the partial file beside it in that
    // folder alone.
    if (IsResumeRecordName(relativePath)) return true;
    std::string name = platform::ToLowerAscii(relativePath);
    return std::any_of(std::begin(kOwned), std::end(kOwned), [&](const char* owned) { return name == owned; });
}
