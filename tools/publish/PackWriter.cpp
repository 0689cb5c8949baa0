/*
 * Builds data.vah and data.vaf from a folder. All names are listed and converted first, so that a
 * bad name stops the work before any byte is written. Every file is then appended to
 * data.vaf.partial and its entry inserted into a CPackUpdater with its offset. After that the
 * header is built, the data file is synced, closed and renamed, and data.vah is written
 * atomically. The Cleanup object removes the partial file on every return; after a successful
 * rename there is nothing left at that path.
 */
#include "tools/publish/PackWriter.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "pack/PackName.h"
#include "pack/PackUpdater.h"
#include "pack/QuietPackHost.h"
#include "platform/CodePage.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "tools/publish/SourceTree.h"

namespace fs = std::filesystem;

namespace {

struct SourceFile {
    fs::path disk;
    std::string packPath;  // GBK components joined by '\'
    std::string name;      // the last of them
};

// Copies a whole file to the end of `data` and then writes one zero byte; `size` counts the file's
// bytes only. For a 70000-byte file the reads are 65536 and 4464 bytes: `size` is 70000 and 70001
// bytes are written.
bool AppendFile(const std::string& source, platform::CFile& data, uint64_t& size, const StopTest& stop) {
    platform::CFile in;
    if (!in.Open(source, platform::CFile::Mode::Read)) return false;
    std::vector<char> buffer(1 << 16);
    size = 0;
    while (size_t n = in.Read(buffer.data(), buffer.size())) {
        // The stop test is checked after each piece is read, so a large file can be interrupted
        // partway.
        if (StopRequested(stop) || !data.Write(buffer.data(), n)) return false;
        size += n;
        // A short read is taken as the end of the file.
        if (n < buffer.size()) break;
    }
    return data.Write("", 1);
}

// The pack path of a file below the source: every component in GBK, the game's
// code page. False with `error` naming the file when it cannot be one.
bool ToPackPath(const fs::path& relative, SourceFile& file, std::string& error) {
    // Each component must convert to GBK, must not hold '\' or control characters, and must be
    // shorter than kPackNameMax bytes.
    if (!CheckGameFileName(relative, error)) return false;
    for (const fs::path& component : relative) {
        std::string name = component.string();
        std::optional<std::string> gbk = platform::Utf8ToGbk(name);
        if (!pack::IsPathComponent(*gbk)) {
            error = relative.string() + ": a pack name cannot hold '\\' or control characters";
            return false;
        }
        if (gbk->size() >= kPackNameMax) {
            error = relative.string() + ": '" + name + "' is longer than " + std::to_string(kPackNameMax - 1) +
                    " bytes in GBK";
            return false;
        }
        // The first component stands alone and each later one is joined with '\'. For example
        // "maps/town.dat" gives the pack path "maps\town.dat" and the name "town.dat".
        file.packPath += file.packPath.empty() ? *gbk : "\\" + *gbk;
        file.name = std::move(*gbk);
    }
    return true;
}

// Every file below the source with its pack path; nothing is written before all
// of them are known to fit.
bool ListSourceFiles(const std::string& sourceFolder, std::vector<SourceFile>& files, std::vector<std::string>& notes,
                     std::string& error) {
    std::vector<SourceTreeFile> tree;
    if (!ListSourceTree(sourceFolder, tree, notes, error)) return false;
    for (SourceTreeFile& found : tree) {
        SourceFile file{std::move(found.disk), {}, {}};
        if (!ToPackPath(found.relative, file, error)) return false;
        files.push_back(std::move(file));
    }
    return true;
}

}  // namespace

PackWriteResult WritePackFromFolder(const std::string& sourceFolder, const std::string& gameFolder, uint32_t stamp,
                                    const StopTest& stop) {
    PackWriteResult result;
    std::vector<SourceFile> files;
    if (!ListSourceFiles(sourceFolder, files, result.notes, result.error)) return result;
    const std::string dataFile = gameFolder + "/data.vaf";
    const std::string partial = dataFile + ".partial";
    // The struct holds a reference to `partial`, which is declared earlier and so outlives it.
    struct Cleanup {
        const std::string& path;
        ~Cleanup() { platform::RemoveFile(path); }
    } cleanup{partial};
    platform::CFile data;
    if (!data.Open(partial, platform::CFile::Mode::Create)) {
        result.error = "cannot write " + partial;
        return result;
    }
    CQuietPackHost host;
    CPackUpdater pack(host, gameFolder);
    uint64_t offset = 0;
    for (SourceFile& file : files) {
        PackFileEntry entry;
        entry.Name = std::move(file.name);
        uint64_t size = 0;
        bool packed = AppendFile(file.disk.string(), data, size, stop);
        // The stop is checked even after a successful append, so a stop between files is noticed
        // at once.
        if (StopRequested(stop)) {
            result.stopped = true;
            result.error = "stopped; nothing was written";
            return result;
        }
        // Entry sizes are 32 bits, so a larger file cannot be packed.
        if (!packed || size > UINT32_MAX) {
            result.error = "cannot pack " + file.disk.string();
            return result;
        }
        // Each entry's offset is where its bytes begin in data.vaf, and the next entry starts
        // RegionLength further on.
        entry.Offset = offset;
        entry.Size = static_cast<uint32_t>(size);
        offset += RegionLength(entry);
        pack.InsertPath(file.packPath, entry);
    }
    std::array<char, kHeaderBlockSize> block{};
    std::string header = pack.BuildGameHeader(stamp, static_cast<uint32_t>(files.size()), block);
    // The data file is synced, closed and renamed before the header is written; any failed step
    // stops the rest.
    if (!data.Sync() || !data.Close() || std::rename(partial.c_str(), dataFile.c_str()) != 0 ||
        !platform::WriteFileAtomically(gameFolder + "/data.vah", header)) {
        result.error = "cannot write the pack in " + gameFolder;
        return result;
    }
    result.files = files.size();
    result.ok = true;
    return result;
}
