/*
 * Builds a base installation in two phases. First the build folder, the output folder, the loose
 * files and the optional uif and key files are all checked and read, and nothing is written yet.
 * Then a hidden staging folder beside the output is filled with the copied loose files, the game
 * pack, Version.ini and the optional updater.uif and velmor.pub. It is flushed to disk and renamed
 * into place. On a failure or a stop the staging folder is removed, so the output path is either
 * untouched or holds the whole installation.
 */
#include "tools/publish/InstallBuilder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "engine/records/VersionRecords.h"
#include "launcher/core/UifText.h"
#include "platform/FileSystem.h"
#include "platform/FileSystemSync.h"
#include "platform/KeyFiles.h"
#include "platform/ProfileFile.h"
#include "tools/publish/PackWriter.h"
#include "tools/publish/PatchBuilder.h"
#include "tools/publish/PublishedList.h"
#include "tools/publish/ServerListHosts.h"
#include "tools/publish/SourceTree.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kLooseFolder = "loose";
constexpr const char* kPackFolder = "pack";
constexpr const char* kStopped = "stopped; nothing was written";

// A build holds its two folders and nothing else, so that a file put beside
// them is not silently left out.
bool CheckBuild(const std::string& build, std::string& error) {
    // The pack folder is required, while the loose folder is optional.
    if (!platform::FolderExists(build + "/" + kPackFolder)) {
        error = build + "/" + kPackFolder +
                " is missing: the game pack is made from it (an empty folder makes an "
                "empty pack)";
        return false;
    }
    std::error_code failed;
    // With an error code, a folder that cannot be read yields no entries, and the failure is
    // reported after the loop.
    for (const fs::directory_entry& entry : fs::directory_iterator(build, failed)) {
        std::string name = entry.path().filename().string();
        if (name != kLooseFolder && name != kPackFolder) {
            error = build + "/" + name + ": a build holds only " + kLooseFolder + "/ and " + kPackFolder + "/";
            return false;
        }
    }
    if (failed) error = "cannot read " + build + ": " + failed.message();
    return !failed;
}

bool CheckOutFolder(const std::string& out, std::string& error) {
    std::error_code failed;
    // The output is taken when nothing exists at the path or it is an empty folder. symlink_status
    // makes even a dangling link count as something that exists.
    if (!fs::exists(fs::symlink_status(out, failed)) || (fs::is_directory(out, failed) && fs::is_empty(out, failed)))
        return true;
    error = out + " exists and is not empty: give a new folder for the installation";
    return false;
}

bool ListLooseFiles(const std::string& build, std::vector<SourceTreeFile>& files, InstallResult& result) {
    const std::string loose = build + "/" + kLooseFolder;
    // No loose folder means no loose files, which is not an error.
    if (!platform::FolderExists(loose)) return true;
    if (!ListSourceTree(loose, files, result.notes, result.error)) return false;
    for (const SourceTreeFile& file : files) {
        if (!CheckGameFileName(file.relative, result.error)) return false;
        // Names that mkinstall writes itself are refused, so a copied file cannot clash with what
        // is written after it.
        if (IsLauncherOwnedFile(file.relative.generic_string())) {
            result.error = file.relative.string() + " in " + loose +
                           ": the launcher keeps this file itself (mkinstall writes Version.ini, the game pack, "
                           "updater.uif from --uif and velmor.pub from --key)";
            return false;
        }
    }
    // Only a top-level file named exactly "Game.exe" counts; a missing one gives a note, not an
    // error.
    bool hasGame =
        std::any_of(files.begin(), files.end(), [](const SourceTreeFile& file) { return file.relative == "Game.exe"; });
    if (!hasGame) result.notes.push_back("no Game.exe in " + loose + ": players' launchers cannot start the game");
    return true;
}

bool ReadServerList(const std::string& textPath, std::string& bytes, InstallResult& result) {
    std::string& error = result.error;
    // Anything that is not a regular file is reported as unreadable.
    std::optional<std::string> text =
        platform::RegularFileExists(textPath) ? platform::ReadWholeFile(textPath) : std::nullopt;
    if (!text) {
        error = textPath + ": cannot be read";
        return false;
    }
    UifContent content;
    // The text is parsed and then written out again from the parsed content, so updater.uif gets
    // the written form rather than the given text. Bad patch hosts become notes and do not stop
    // the build.
    if (ParseUifText(*text, content, error) && WriteUifFile(content, bytes, error)) {
        for (const std::string& problem : BadPatchHosts(content)) result.notes.push_back(textPath + ": " + problem);
        return true;
    }
    error = textPath + ": " + error;
    return false;
}

// velmor.pub from the public keys of `keyPath`, written anew from the keys alone.
bool ReadTrustedKeys(const std::string& keyPath, std::string& pem, InstallResult& result) {
    std::vector<platform::CEd25519Key> keys;
    if (!platform::ReadPublicKeyFile(keyPath, keys, result.error)) {
        result.error = keyPath + ": " + result.error;
        return false;
    }
    for (const platform::CEd25519Key& key : keys) {
        // The PEMs of all keys are joined into one text, and the fingerprints are kept in the same
        // order.
        pem += key.PublicPem();
        result.keyFingerprints.push_back(key.Fingerprint());
    }
    return true;
}

bool CopyLooseFiles(const std::vector<SourceTreeFile>& files, const fs::path& staging, InstallResult& result,
                    const StopTest& stop) {
    for (const SourceTreeFile& file : files) {
        // The stop test is checked before each file, so a stop leaves a partly filled staging
        // folder for the caller to remove.
        if (StopRequested(stop)) return false;
        fs::path target = staging / file.relative;
        std::error_code failed;
        fs::create_directories(target.parent_path(), failed);
        // Each step runs only when the step before it succeeded. The copy keeps the source's
        // modification time.
        if (!failed) fs::copy_file(file.disk, target, failed);
        if (!failed) fs::last_write_time(target, fs::last_write_time(file.disk, failed), failed);
        if (failed) {
            result.error = "cannot copy " + file.disk.string() + ": " + failed.message();
            return false;
        }
    }
    return true;
}

bool WriteVersionRecord(const fs::path& staging) {
    std::string record = (staging / "Version.ini").string();
    // Players start at kBaseInstallationLevel with the check version the launcher accepts.
    return platform::WriteProfileString(record, kVersionSection, "CheckVersion", std::to_string(kValidCheckVersion)) &&
           platform::WriteProfileString(record, kVersionSection, "CurrentVersion",
                                        std::to_string(kBaseInstallationLevel));
}

// Fills the staging folder; false with `result` saying why.
bool FillInstallation(const InstallRequest& request, const std::vector<SourceTreeFile>& loose,
                      const std::string& serverList, const std::string& trustedKeys, const fs::path& staging,
                      InstallResult& result) {
    if (!CopyLooseFiles(loose, staging, result, request.stop)) return false;
    // The pack gets stamp 0 and honours the same stop test as the loose copy.
    PackWriteResult pack =
        WritePackFromFolder(request.buildFolder + "/" + kPackFolder, staging.string(), 0, request.stop);
    // The pack's notes are kept even when writing the pack fails.
    result.notes.insert(result.notes.end(), pack.notes.begin(), pack.notes.end());
    if (!pack.ok) {
        result.error = pack.error;
        return false;
    }
    result.packFiles = pack.files;
    if (!WriteVersionRecord(staging)) {
        result.error = "cannot write Version.ini";
        return false;
    }
    // updater.uif is written only when a uif text was given, and velmor.pub only when keys were
    // read.
    if (!request.uifText.empty() && !platform::WriteFileAtomically((staging / "updater.uif").string(), serverList)) {
        result.error = "cannot write updater.uif";
        return false;
    }
    if (!trustedKeys.empty() &&
        !platform::WriteFileAtomically((staging / platform::kTrustedKeyFile).string(), trustedKeys)) {
        result.error = std::string("cannot write ") + platform::kTrustedKeyFile;
        return false;
    }
    // Everything is flushed before the caller renames the folder, so the renamed folder does not
    // point at unwritten data.
    if (!platform::SyncFileSystemOf(staging.string())) {
        result.error = "cannot flush the installation to disk";
        return false;
    }
    return true;
}

}  // namespace

InstallResult BuildInstallation(const InstallRequest& request) {
    InstallResult result;
    std::vector<SourceTreeFile> loose;
    std::string serverList, trustedKeys;
    // The checks run in order and stop at the first one that fails, each leaving its reason in
    // result.error.
    if (!CheckBuild(request.buildFolder, result.error) || !CheckOutFolder(request.outFolder, result.error) ||
        !ListLooseFiles(request.buildFolder, loose, result) ||
        (!request.uifText.empty() && !ReadServerList(request.uifText, serverList, result)) ||
        (!request.keyPath.empty() && !ReadTrustedKeys(request.keyPath, trustedKeys, result))) {
        return result;
    }
    fs::path out = fs::absolute(request.outFolder).lexically_normal();
    // A trailing separator leaves an empty file name after normalising. For example "/home/a/out/"
    // becomes "/home/a/out", so that "out" is the name used below.
    if (out.filename().empty()) out = out.parent_path();
    std::error_code failed;
    // The parent is made so that mkdtemp can create the folder beside the output; a failure here
    // shows up as a mkdtemp failure.
    fs::create_directories(out.parent_path(), failed);
    // For "/home/a/out" the pattern is "/home/a/.out.partial-XXXXXX". Keeping it in the same
    // parent lets a rename move it into place.
    std::string pattern = (out.parent_path() / ("." + out.filename().string() + ".partial-XXXXXX")).string();
    // mkdtemp replaces the Xs in `pattern` itself, so `pattern` then names the created folder.
    if (!mkdtemp(pattern.data())) {
        result.error = "cannot make a folder beside " + request.outFolder;
        return result;
    }
    const fs::path staging = pattern;
    // The usual mode of a folder, not the private one of a temporary folder.
    fs::permissions(staging,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                        fs::perms::others_exec,
                    failed);
    bool filled = FillInstallation(request, loose, serverList, trustedKeys, staging, result);
    if (filled) {
        fs::remove(out, failed);  // an empty folder gives way; anything else makes the rename fail
        fs::rename(staging, out, failed);
        if (failed)
            result.error = "cannot put the installation in place as " + request.outFolder + ": " + failed.message();
    }
    // When a stop was requested, its message replaces whatever error the interrupted step left.
    if (!filled || failed) {
        result.stopped = StopRequested(request.stop);
        if (result.stopped) result.error = kStopped;
        fs::remove_all(staging, failed);
        return result;
    }
    // Flushing the parent makes the rename itself durable.
    platform::SyncFolder(out.parent_path().string());
    result.looseFiles = loose.size();
    result.ok = true;
    return result;
}
