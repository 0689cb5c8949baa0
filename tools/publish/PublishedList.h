#pragma once
// The published list UpdateVersion.ini as the publishers' tools read it: strictly.
// The launcher reads its numbers as atoi does, so that "abc" is 0 and "3x" is 3
// to it; a tool that publishes or checks a release takes only text that means
// exactly one number.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A base installation (velmor mkinstall) is at this patch level; the first patch
// any player can apply is the one after it.
constexpr uint32_t kBaseInstallationLevel = 1;
constexpr uint32_t kFirstPatchNumber = kBaseInstallationLevel + 1;
// CheckVersion of a list that publishes patching, and of a valid installation.
constexpr uint32_t kValidCheckVersion = 2;

// Where a patch host's document root keeps the list and the patches.
std::string PublishedListPath(const std::string& root);
std::string PublishedPatchPath(const std::string& root, uint32_t number);

// Plain decimal digits of a value from 0 to 4294967295, or nothing.
std::optional<uint32_t> ParseListNumber(std::string_view text);

// One key: its text as written (empty when absent or empty, which the launcher
// treats alike) and its number when the text is one.
struct ListKey {
    const char* name = "";
    std::string text;
    std::optional<uint32_t> number;

    bool Present() const { return !text.empty(); }
    // "PatchFileVersion 'abc' is not a number from 0 to 4294967295", or "is absent".
    std::string Describe() const;
};

struct PublishedList {
    ListKey checkVersion;
    ListKey updaterVersion;
    ListKey patchFileVersion;
};

// The keys of section [Version] of the INI file at `path`.
PublishedList ReadPublishedList(const std::string& path);
