/*
 * Walks a canonical build folder recursively and keeps regular files, plus links that CheckLink
 * accepts; the iterator does not follow links to folders, so such a link reaches CheckLink and is
 * refused there. The first refused entry ends the listing with an error. The kept files are sorted
 * by disk path. CheckGameFileName separately tests whether a relative name fits GBK.
 */
#include "tools/publish/SourceTree.h"

#include <algorithm>

#include "platform/CodePage.h"

namespace fs = std::filesystem;

namespace {

// canonical resolves the whole chain of links, so a dangling one fails there. A target outside the
// root gives a relative path starting with '..', e.g. root /b and target /etc/x give ../etc/x. No
// relative path at all gives an empty one.
bool CheckLink(const fs::path& link, const fs::path& root, std::vector<std::string>& notes, std::string& error) {
    std::error_code failed;
    fs::path target = fs::canonical(link, failed);
    std::string shown = link.lexically_relative(root).string();
    if (failed) {
        error = shown + ": a symbolic link that leads nowhere";
        return false;
    }
    fs::path inside = target.lexically_relative(root);
    if (inside.empty() || *inside.begin() == "..") {
        error = shown + ": a symbolic link to " + target.string() + ", outside the source folder";
        return false;
    }
    if (!fs::is_regular_file(target, failed)) {
        error = shown + ": a symbolic link to something other than a file (" + inside.string() + ")";
        return false;
    }
    notes.push_back("followed the link " + shown + " to " + inside.string());
    return true;
}

}  // namespace

bool ListSourceTree(const std::string& rootFolder, std::vector<SourceTreeFile>& files, std::vector<std::string>& notes,
                    std::string& error) {
    std::error_code failed;
    fs::path root = fs::canonical(rootFolder, failed);
    for (auto it = fs::recursive_directory_iterator(root, failed); !failed && it != fs::recursive_directory_iterator();
         it.increment(failed)) {
        fs::file_status status = it->symlink_status(failed);
        // Folders need no check: the iterator descends into them itself.
        if (failed || fs::is_directory(status)) continue;
        if (fs::is_symlink(status)) {
            if (!CheckLink(it->path(), root, notes, error)) return false;
        } else if (!fs::is_regular_file(status)) {
            error = it->path().lexically_relative(root).string() + ": neither a file nor a folder";
            return false;
        }
        // A followed link is kept under its own path, which reads the target's bytes when opened.
        files.push_back({it->path(), it->path().lexically_relative(root)});
    }
    // A walk error stops the loop through its condition and is reported here.
    if (failed) {
        error = "cannot read " + rootFolder + ": " + failed.message();
        return false;
    }
    // Every disk path shares the root prefix, so this is also the order of the relative names.
    std::sort(files.begin(), files.end(),
              [](const SourceTreeFile& a, const SourceTreeFile& b) { return a.disk < b.disk; });
    return true;
}

// generic_string joins with '/', so the name tested is the one published. The failure text tells
// invalid UTF-8 apart from valid UTF-8 that has characters GBK lacks.
bool CheckGameFileName(const fs::path& relative, std::string& error) {
    std::string name = relative.generic_string();
    if (platform::Utf8ToGbk(name)) return true;
    error =
        name + ": " +
        (platform::IsValidUtf8(name) ? "GBK, the game's code page, cannot hold this name" : "the name is not UTF-8");
    return false;
}
