/*
 * Turns an archive entry's name into a path below a destination folder. StripEntryRoot drops a
 * drive part and leading separators. RefuseEntryName rejects names that could lead out of the
 * destination, be cut short, or replace the installation's trusted key file. BuildTargetPath joins
 * the destination and the name with one backslash. Both '\' and '/' count as separators
 * throughout.
 */
#include "patcharchive/EntryPath.h"

#include "platform/KeyFiles.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Only ASCII A–Z are folded to lower case; every other byte must match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The first component that names something ("." and empty ones name nothing).
std::string_view FirstComponent(std::string_view relative) {
    size_t start = 0;
    while (start < relative.size()) {
        size_t end = start;
        while (end < relative.size() && !IsSeparator(relative[end])) ++end;
        std::string_view component = relative.substr(start, end - start);
        // Example: for ".\\/x\y" the "." and the empty component are skipped and "x" is returned.
        // A name with no naming component gives an empty view.
        if (!component.empty() && component != ".") return component;
        start = end + 1;
    }
    return {};
}

}  // namespace

std::string StripEntryRoot(std::string_view name) {
    // Example: "C:\game\a.txt" becomes "game\a.txt", and "\\a" becomes "a". Only one drive part is
    // removed, before the separators.
    if (name.size() >= 2 && IsAsciiLetter(name[0]) && name[1] == ':') name.remove_prefix(2);
    while (!name.empty() && IsSeparator(name.front())) name.remove_prefix(1);
    return std::string(name);
}

std::string RefuseEntryName(std::string_view relative) {
    if (relative.find('\0') != std::string_view::npos) return "the name holds a NUL byte";
    size_t start = 0;
    // The `<=` bound also checks the component after the last separator, so both "a\.." and "..\a"
    // are refused.
    while (start <= relative.size()) {
        size_t end = start;
        while (end < relative.size() && !IsSeparator(relative[end])) ++end;
        if (relative.substr(start, end - start) == "..") return "the name leads out of the destination folder";
        start = end + 1;
    }
    // The keys whose releases the installation trusts come with it, never with a
    // patch: an unsigned patch would otherwise choose whom a player trusts.
    if (SameNameIgnoringCase(FirstComponent(relative), platform::kTrustedKeyFile)) {
        return std::string("a patch never writes ") + platform::kTrustedKeyFile + ", the installation's trusted keys";
    }
    return {};
}

std::string BuildTargetPath(std::string_view destination, std::string_view relative) {
    while (destination.size() > 1 && IsSeparator(destination.back())) destination.remove_suffix(1);
    std::string target(destination);
    if (target.size() != 1 || !IsSeparator(target[0])) target += '\\';
    target += relative;
    return target;
}
