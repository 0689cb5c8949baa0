/*
 * Builds the host paths of the list and the patches under ROOT/velmor, and reads the three keys of
 * the list strictly, keeping each key's text as written and a number only when that text is plain
 * decimal digits within uint32.
 */
#include "tools/publish/PublishedList.h"

#include "engine/records/PatchHost.h"
#include "engine/records/VersionRecords.h"
#include "platform/ProfileFile.h"

std::string PublishedListPath(const std::string& root) { return root + "/velmor/" + kVersionListFile; }

std::string PublishedPatchPath(const std::string& root, uint32_t number) {
    return root + "/velmor/patch/" + PatchFileName(number);
}

std::optional<uint32_t> ParseListNumber(std::string_view text) {
    // Ten digits at most cannot overflow uint64, so the range test after the loop is exact:
    // "4294967296" passes the length test and is refused there, while "" and "+1" give nothing.
    if (text.empty() || text.size() > 10) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(value);
}

std::string ListKey::Describe() const {
    if (!Present()) return std::string(name) + " is absent";
    // Present but not one number, such as "3x" or "abc".
    if (!number) return std::string(name) + " '" + text + "' is not a number from 0 to " + std::to_string(UINT32_MAX);
    return std::string(name) + " is " + text;
}

PublishedList ReadPublishedList(const std::string& path) {
    auto read = [&path](const char* name) {
        ListKey key;
        key.name = name;
        key.text = platform::GetProfileString(path, kVersionSection, name);
        key.number = ParseListNumber(key.text);
        return key;
    };
    return {read("CheckVersion"), read("UpdaterVersion"), read("PatchFileVersion")};
}
