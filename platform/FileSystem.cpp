#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/AsciiCase.h"
#include "platform/File.h"

namespace platform {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsFolder(const std::string& nativePath) {
    struct stat info {};
    return stat(nativePath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool EntryExists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// The spelling on disk of `name` inside `folder`, or nothing when absent.
std::optional<std::string> FindEntry(const std::string& folder, const std::string& name) {
    std::string candidate = folder.empty() ? name : folder + "/" + name;
    if (folder == "/") candidate = "/" + name;
    if (EntryExists(candidate)) return name;
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return std::nullopt;
    std::optional<std::string> found;
    while (dirent* entry = readdir(dir)) {
        if (EqualIgnoringAsciiCase(entry->d_name, name)) {
            found = entry->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}

// The file creation mask, read without changing it: umask() itself would set it for
// every thread of the process for a moment.
mode_t ProcessUmask() {
    static const mode_t mask = [] {
        std::optional<std::string> status = ReadWholeFile("/proc/self/status", 1 << 16);
        size_t at = status ? status->find("Umask:") : std::string::npos;
        if (at == std::string::npos) return static_cast<mode_t>(022);
        return static_cast<mode_t>(std::strtoul(status->c_str() + at + 6, nullptr, 8));
    }();
    return mask;
}

std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder == "/") return "/" + name;
    return folder + "/" + name;
}

}  // namespace

std::string ToNativePath(std::string_view path) {
    std::string result;
    bool absolute = !path.empty() && IsSeparator(path.front());
    if (absolute) result = "/";
    bool parentExists = true;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !IsSeparator(path[end])) ++end;
        std::string component(path.substr(start, end - start));
        start = end + 1;
        if (component.empty()) {
            if (end >= path.size()) break;
            continue;
        }
        if (component == "." || component == "..") {
            result = Join(result, component);
        } else if (parentExists) {
            std::optional<std::string> found = FindEntry(result, component);
            parentExists = found.has_value();
            result = Join(result, found ? *found : component);
        } else {
            result = Join(result, component);
        }
        if (end >= path.size()) break;
    }
    if (result.empty()) result = ".";
    return result;
}

bool PathExists(std::string_view path) {
    struct stat info {};
    return stat(ToNativePath(path).c_str(), &info) == 0;
}

bool FolderExists(std::string_view path) {
    struct stat info {};
    return stat(ToNativePath(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool RegularFileExists(std::string_view path) {
    struct stat info {};
    return stat(ToNativePath(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<uint64_t> FileSize(std::string_view path) {
    struct stat info {};
    if (stat(ToNativePath(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return static_cast<uint64_t>(info.st_size);
}

bool RemoveFile(std::string_view path) { return unlink(ToNativePath(path).c_str()) == 0; }

int MakeFolders(std::string_view nativePath, unsigned mode) {
    std::string path(nativePath);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // Up to the first folder that exists, then the missing ones downwards; iterative,
    // so that a path of thousands of components cannot exhaust the stack.
    std::vector<std::string> missing;
    for (std::string current = path; !current.empty() && !IsFolder(current);) {
        missing.push_back(current);
        std::string parent = ParentFolder(current);
        if (parent == current || parent == ".") break;
        current = parent;
    }
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
        if (mkdir(folder->c_str(), static_cast<mode_t>(mode)) == 0) continue;
        if (errno != EEXIST) return errno;
        if (!IsFolder(*folder)) return ENOTDIR;
    }
    return 0;
}

bool SetFileAttributes(std::string_view path, uint32_t attributes) {
    std::string native = ToNativePath(path);
    struct stat info {};
    if (stat(native.c_str(), &info) != 0) return false;
    mode_t mode = info.st_mode & 07777;
    if (attributes & kAttributeReadOnly) {
        mode &= static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH));
    } else {
        mode |= static_cast<mode_t>((S_IWUSR | S_IWGRP | S_IWOTH) & ~ProcessUmask()) | S_IWUSR;
    }
    return chmod(native.c_str(), mode) == 0;
}

bool SetFileWriteTime(std::string_view path, std::time_t lastWrite) {
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_NOW;
    times[1].tv_sec = lastWrite;
    times[1].tv_nsec = 0;
    return utimensat(AT_FDCWD, ToNativePath(path).c_str(), times, 0) == 0;
}

bool SyncFolder(std::string_view folder) {
    int fd = open(ToNativePath(folder.empty() ? "." : folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

std::string ParentFolder(std::string_view nativePath) {
    size_t slash = nativePath.find_last_of('/');
    if (slash == std::string_view::npos) return ".";
    if (slash == 0) return "/";
    return std::string(nativePath.substr(0, slash));
}

namespace {

std::string AtomicWriteCopy(const std::string& native) { return native + std::string(kAtomicWriteCopySuffix); }

}  // namespace

bool WriteFileAtomically(std::string_view path, std::string_view content) {
    std::string native = ToNativePath(path);
    std::string folder = ParentFolder(native);
    std::string temporary = AtomicWriteCopy(native);
    struct stat old {};
    mode_t mode = stat(native.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    CFile file;
    if (!file.Open(temporary, CFile::Mode::CreateNoFollow, mode)) return false;
    fchmod(file.Descriptor(), mode);
    bool ok = file.Write(content.data(), content.size()) && file.Sync();
    ok = file.Close() && ok;
    if (ok) ok = rename(temporary.c_str(), native.c_str()) == 0;
    if (!ok) {
        unlink(temporary.c_str());
        return false;
    }
    SyncFolder(folder);
    return true;
}

bool RemoveAtomicallyWrittenFile(std::string_view path) {
    std::string native = ToNativePath(path);
    bool removed = true;
    for (const std::string& entry : {AtomicWriteCopy(native), native}) {
        if (EntryExists(entry) && unlink(entry.c_str()) != 0 && errno != ENOENT) removed = false;
    }
    return removed;
}

std::optional<std::string> ReadWholeFile(std::string_view path, uint64_t limit) {
    CFile file;
    if (!file.Open(path, CFile::Mode::Read)) return std::nullopt;
    std::string content;
    char buffer[65536];
    while (content.size() < limit) {
        size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof buffer, limit - content.size()));
        size_t n = file.Read(buffer, want);
        content.append(buffer, n);
        if (n < want) break;
    }
    return content;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    if (folder.empty() || (!name.empty() && name.front() == '/')) return std::string(name);
    std::string path(folder);
    if (!IsSeparator(path.back())) path += '/';
    return path + std::string(name);
}

std::string AbsoluteFolder(std::string_view folder) {
    std::string native = ToNativePath(folder);
    if (!native.empty() && native.front() == '/') return native;
    std::string current = CurrentFolder();
    return native == "." ? current : JoinPath(current, native);
}

std::string CurrentFolder() {
    std::vector<char> buffer(PATH_MAX);
    if (!getcwd(buffer.data(), buffer.size())) return ".";
    return buffer.data();
}

std::string ExecutableFolder() {
    std::vector<char> buffer(PATH_MAX);
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return ".";
    return ParentFolder(std::string_view(buffer.data(), static_cast<size_t>(n)));
}

}  // namespace platform
