/*
 * Maps a relative path with either kind of separator onto a folder on disk, matching each name
 * that already exists exactly or else regardless of ASCII case, and creates folders and files
 * there. Each folder's listing is read from disk once and cached in m_listings. MakeFolders and
 * CreateFile add what they create to that cache through Remember, so later resolutions see new
 * names without rereading the folder. Resolve returns the native path that MakeFolders,
 * CreateFile, SetWriteTime and SetAttributes take, and reports whether that path passes through a
 * symbolic link. COutputFile holds the descriptor CreateFile opens and closes it when destroyed.
 */
#include "platform/TargetFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/AsciiCase.h"
#include "platform/FileSystem.h"

namespace platform {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The key of a listing's folded map, so that "Data" and "DATA" find the same entry.
std::string Folded(std::string_view name) { return ToLowerAscii(std::string(name)); }

// Adds a slash only when the folder lacks one, so "/" and "x" give "/x" rather than "//x"; an
// empty folder also gives "/x".
std::string Join(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

// Splits a native path below `root` into its folder and last name.
bool SplitLast(const std::string& path, std::string& folder, std::string& name) {
    // "/x" gives folder "/" and name "x"; a path without a slash, or one ending in a slash (empty
    // name), gives false.
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return false;
    folder = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
    return !name.empty();
}

}  // namespace

COutputFile::~COutputFile() { Close(); }

bool COutputFile::Write(const void* buffer, size_t count) {
    const auto* bytes = static_cast<const char*>(buffer);
    // write may take fewer bytes than asked, so the loop goes on from where it stopped; an
    // interrupted call is simply retried.
    while (count > 0) {
        ssize_t written = write(m_nDescriptor, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // A write that takes nothing without an error is recorded as a full device, so the
            // caller always gets an error code.
            m_nLastError = written < 0 ? errno : ENOSPC;
            return false;
        }
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

bool COutputFile::Close() {
    // Closing twice is harmless: the descriptor is set to -1 even when close fails, so it is never
    // closed a second time.
    if (m_nDescriptor < 0) return true;
    bool ok = close(m_nDescriptor) == 0;
    if (!ok) m_nLastError = errno;
    m_nDescriptor = -1;
    return ok;
}

CTargetFolder::CTargetFolder(std::string_view root) : m_root(root), m_nativeRoot(ToNativePath(root)) {}

CTargetFolder::Listing* CTargetFolder::ListingOf(const std::string& nativeFolder) {
    // A folder is read only once; a folder that cannot be opened is not cached, so it is tried
    // again on the next call.
    auto found = m_listings.find(nativeFolder);
    if (found != m_listings.end()) return &found->second;
    DIR* dir = opendir(nativeFolder.c_str());
    if (!dir) return nullptr;
    Listing& listing = m_listings[nativeFolder];
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        // When the entry type is unknown (some file systems report none), lstat decides; if that
        // fails too, the entry counts as Other.
        Kind kind = entry->d_type == DT_DIR ? Kind::Folder : entry->d_type == DT_LNK ? Kind::Link : Kind::Other;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat info {};
            if (lstat(Join(nativeFolder, name).c_str(), &info) == 0) {
                kind = S_ISDIR(info.st_mode) ? Kind::Folder : S_ISLNK(info.st_mode) ? Kind::Link : Kind::Other;
            }
        }
        // emplace keeps the first name seen for a folded key, so of two names differing only in
        // case, the one readdir returns first is chosen.
        listing.folded.emplace(Folded(name), name);
        listing.names.emplace(std::move(name), kind);
    }
    closedir(dir);
    return &listing;
}

void CTargetFolder::Remember(const std::string& nativeFolder, const std::string& name, Kind kind) {
    // Reading the listing here may already include the new name from disk; the assignment below
    // then just sets its kind.
    Listing* listing = ListingOf(nativeFolder);
    if (!listing) return;
    listing->names[name] = kind;
    listing->folded.emplace(Folded(name), name);
    // A new folder gets an empty cached listing, so its contents are not read from disk
    // afterwards.
    if (kind == Kind::Folder) m_listings.try_emplace(Join(nativeFolder, name));
}

CTargetFolder::Resolved CTargetFolder::Resolve(std::string_view relative) {
    // Starts at the root; crossesLink stays false unless some existing component is a symbolic
    // link.
    Resolved resolved{m_nativeRoot, false};
    bool existing = true;
    size_t start = 0;
    while (start < relative.size()) {
        size_t end = start;
        while (end < relative.size() && !IsSeparator(relative[end])) ++end;
        std::string_view component = relative.substr(start, end - start);
        start = end + 1;
        // Leading, trailing and doubled separators give empty components, which are skipped.
        if (component.empty()) continue;
        std::string spelling(component);
        // Once a component does not exist, nothing below it can, so the rest are appended as
        // spelled without reading the disk.
        Listing* listing = existing ? ListingOf(resolved.native) : nullptr;
        existing = false;
        if (listing) {
            auto exact = listing->names.find(spelling);
            if (exact == listing->names.end()) {
                auto folded = listing->folded.find(Folded(spelling));
                if (folded != listing->folded.end()) {
                    // The on-disk spelling replaces the given one: with a folder "Data" on disk,
                    // "data/x" resolves to root + "/Data/x".
                    spelling = folded->second;
                    exact = listing->names.find(spelling);
                }
            }
            if (exact != listing->names.end()) {
                existing = true;
                if (exact->second == Kind::Link) resolved.crossesLink = true;
            }
        }
        resolved.native = Join(resolved.native, spelling);
    }
    return resolved;
}

bool CTargetFolder::MakeRoot() {
    // An existing root needs nothing made.
    if (ListingOf(m_nativeRoot)) return true;
    // The root and its parents, resolved and made the ordinary way once.
    std::string path;
    // Visits each prefix ending at a slash and the whole path: for "/a/b" that is "/a", then
    // "/a/b"; the empty prefix before the first slash is skipped.
    for (size_t at = 0; at <= m_nativeRoot.size(); ++at) {
        if (at != m_nativeRoot.size() && m_nativeRoot[at] != '/') continue;
        path = m_nativeRoot.substr(0, at);
        if (path.empty()) continue;
        struct stat info {};
        // stat follows links here, so a root reached through a linked folder is accepted, unlike
        // the names below it.
        if (stat(path.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) return false;
        } else if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return ListingOf(m_nativeRoot) != nullptr;
}

bool CTargetFolder::MakeFolders(const std::string& nativeFolder) {
    if (!MakeRoot()) return false;
    // Only folders at or below the root are made.
    if (nativeFolder.compare(0, m_nativeRoot.size(), m_nativeRoot) != 0) return false;
    std::string folder = m_nativeRoot;
    size_t start = m_nativeRoot.size();
    while (start < nativeFolder.size()) {
        while (start < nativeFolder.size() && nativeFolder[start] == '/') ++start;
        size_t end = nativeFolder.find('/', start);
        if (end == std::string::npos) end = nativeFolder.size();
        if (end == start) break;
        std::string name = nativeFolder.substr(start, end - start);
        start = end;
        Listing* listing = ListingOf(folder);
        if (!listing) return false;
        auto found = listing->names.find(name);
        std::string path = Join(folder, name);
        // A name not in the cache is created; if mkdir finds it already there, it is accepted only
        // when lstat shows a real folder, not a link.
        if (found == listing->names.end()) {
            if (mkdir(path.c_str(), 0777) != 0) {
                struct stat info {};
                if (errno != EEXIST || lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
            }
            Remember(folder, name, Kind::Folder);
        } else if (found->second != Kind::Folder) {
            return false;
        }
        folder = path;
    }
    return true;
}

bool CTargetFolder::CreateFile(COutputFile& file, const std::string& nativePath) {
    file.Close();
    // O_NOFOLLOW makes the open fail on a symbolic link in place of the file, and O_TRUNC empties
    // an existing file.
    constexpr int kFlags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW;
    file.m_nDescriptor = open(nativePath.c_str(), kFlags, 0666);
    // A regular file without write permission is given owner write, keeping its other bits, and
    // opened once more.
    if (file.m_nDescriptor < 0 && errno == EACCES) {
        struct stat info {};
        if (lstat(nativePath.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            chmod(nativePath.c_str(), (info.st_mode & 07777) | S_IWUSR) == 0) {
            file.m_nDescriptor = open(nativePath.c_str(), kFlags, 0666);
        } else {
            // Restores EACCES after a failed lstat or chmod, so the error recorded is the one from
            // the open.
            errno = EACCES;
        }
    }
    if (file.m_nDescriptor < 0) {
        file.m_nLastError = errno;
        return false;
    }
    std::string folder, name;
    // A name that was already listed as another kind becomes Other in the cache.
    if (SplitLast(nativePath, folder, name)) Remember(folder, name, Kind::Other);
    return true;
}

bool CTargetFolder::SetWriteTime(const std::string& nativePath, std::time_t lastWrite) {
    timespec times[2];
    // The access time becomes now; only the modification time takes lastWrite, in whole seconds,
    // and a link is changed itself rather than followed.
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_NOW;
    times[1].tv_sec = lastWrite;
    times[1].tv_nsec = 0;
    return utimensat(AT_FDCWD, nativePath.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool CTargetFolder::SetAttributes(const std::string& nativePath, uint32_t attributes) {
    struct stat info {};
    // Links are refused, so a link's target is never changed.
    if (lstat(nativePath.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) return false;
    mode_t mode = info.st_mode & 07777;
    // Read-only removes write permission for everyone; otherwise only the owner's write permission
    // is added, other bits kept.
    mode_t wanted =
        (attributes & kAttributeReadOnly) ? mode & static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH)) : mode | S_IWUSR;
    // chmod is skipped when the mode would not change.
    return wanted == mode || chmod(nativePath.c_str(), wanted) == 0;
}

}  // namespace platform
