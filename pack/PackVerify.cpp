/*
 * Checks a loaded pack against the rules its headers state. FileCount must match the files in the
 * tree, every update file must lie inside update.vaf, and the game files and rest space regions
 * must lie inside data.vaf without overlapping. ForEachPackFile walks the tree recursively and
 * builds backslash-joined paths. Each problem is gathered as a Region (a label, an offset and a
 * length) and turned into text by Describe. Each check returns the first problem it finds, or
 * nothing when the pack passes.
 */
#include "pack/PackVerify.h"

#include <algorithm>
#include <vector>

#include "platform/CodePage.h"

namespace {

// A labelled byte range [offset, offset + length) of a data file, so that files and rest space go
// through the same bounds and overlap checks.
struct Region {
    std::string label;
    uint64_t offset;
    uint64_t length;
};

void VisitFolder(const PackFolder& folder, const std::string& prefix,
                 const std::function<void(const std::string&, const PackFileEntry&)>& visit) {
    for (const PackFileEntry& entry : folder.Files()) visit(prefix + entry.Name, entry);
    // Each subfolder's prefix ends in a backslash, so file "b" in folder "a" below the root is
    // visited as "a\b".
    for (const auto& child : folder.Folders()) VisitFolder(*child, prefix + child->Name() + "\\", visit);
}

// Labels hold GBK pack names; the description is for a person, in UTF-8.
std::string Describe(const Region& region) {
    // Example: label "x" at offset 100 with length 20 reads "x [100, +20)".
    return platform::GbkToUtf8(region.label) + " [" + std::to_string(region.offset) + ", +" +
           std::to_string(region.length) + ")";
}

}  // namespace

void ForEachPackFile(const PackFolder& root,
                     const std::function<void(const std::string&, const PackFileEntry&)>& visit) {
    VisitFolder(root, std::string(), visit);
}

size_t CountPackFiles(const PackFolder& root) {
    size_t files = root.Files().size();
    // The count is recursive: the root's own files plus every subfolder's count, at any depth.
    for (const auto& child : root.Folders()) files += CountPackFiles(*child);
    return files;
}

std::optional<std::string> FindFileCountProblem(const PackFolder& root, uint32_t fileCount, const char* header) {
    size_t files = CountPackFiles(root);
    if (files == fileCount) return std::nullopt;
    return std::string(header) + " says FileCount " + std::to_string(fileCount) + ", but its tree holds " +
           std::to_string(files) + " files";
}

std::optional<std::string> FindUpdatePackProblem(const CPackUpdater& pack, uint64_t dataFileSize) {
    if (auto problem = FindFileCountProblem(pack.UpdateRoot(), pack.UpdateFileCount(), "update.vah")) return problem;
    std::optional<std::string> outside;
    // The merge copies Size bytes from Offset and writes the zero after them itself.
    ForEachPackFile(pack.UpdateRoot(), [&](const std::string& path, const PackFileEntry& entry) {
        // Testing Offset first and then Size against dataFileSize - Offset keeps Offset + Size
        // from overflowing. In a 1000-byte file, Offset 990 with Size 10 passes and Size 11 fails.
        // Once `outside` is set, later files return at once, so the first file found is the one
        // reported.
        if (outside || (entry.Offset <= dataFileSize && entry.Size <= dataFileSize - entry.Offset)) return;
        outside = Describe({path, entry.Offset, entry.Size}) + " lies outside update.vaf (" +
                  std::to_string(dataFileSize) + " bytes)";
    });
    return outside;
}

std::optional<std::string> FindPackConflict(const CPackUpdater& pack, uint64_t dataFileSize) {
    std::vector<Region> regions;
    ForEachPackFile(pack.GameRoot(), [&](const std::string& path, const PackFileEntry& entry) {
        regions.push_back({path, entry.Offset, RegionLength(entry)});
    });
    // Numbering rest space entries in visit order keeps their labels distinct even when two
    // entries share a name.
    size_t index = 0;
    pack.RestSpace().ForEach([&](const PackFileEntry& entry) {
        regions.push_back(
            {"rest space #" + std::to_string(index++) + " \"" + entry.Name + "\"", entry.Offset, RegionLength(entry)});
    });
    for (const Region& region : regions) {
        // Uses the same overflow-free bounds test as the update check. Every region is
        // bounds-checked before any overlap is looked for.
        if (region.offset > dataFileSize || region.length > dataFileSize - region.offset) {
            return Describe(region) + " lies outside data.vaf (" + std::to_string(dataFileSize) + " bytes)";
        }
    }
    // Indices are sorted instead of the regions, so `regions` never moves and the `furthest`
    // pointer into it stays valid. Equal offsets are ordered by index, so the conflict reported is
    // always the same one.
    std::vector<size_t> order(regions.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return regions[a].offset != regions[b].offset ? regions[a].offset < regions[b].offset : a < b;
    });
    // The region reaching furthest so far; any later start before its end overlaps it.
    const Region* furthest = nullptr;
    for (size_t i : order) {
        const Region& region = regions[i];
        // Example: A [0,+10), B [5,+3), C [9,+4). B starts at 5, below A's end of 10, so "A
        // overlaps B" is returned. A zero-length region that starts inside another region also
        // counts as an overlap.
        if (furthest && region.offset < furthest->offset + furthest->length) {
            return Describe(*furthest) + " overlaps " + Describe(region);
        }
        // Only a region that ends further replaces `furthest`. A short region nested inside a long
        // one therefore does not hide a later overlap with the long one.
        if (!furthest || region.offset + region.length > furthest->offset + furthest->length) furthest = &region;
    }
    return std::nullopt;
}
