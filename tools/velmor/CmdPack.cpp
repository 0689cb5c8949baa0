// velmor pack: inspect and repair a game folder's data pack (data.vah/data.vaf).
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pack/PackUpdater.h"
#include "pack/PackVerify.h"
#include "platform/CodePage.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/ProfileFile.h"
#include "tools/velmor/Command.h"
#include "tools/velmor/TerminalProgress.h"

namespace {

// Holds the parsed command line. verb is one of the five verbs, folder is empty for the current
// folder, and path is set only for cat.
struct Options {
    std::string verb;
    std::string folder;
    std::string path;  // of cat
};

Options ParseOptions(const std::vector<std::string>& args) {
    CCommandLine line(args, {{"--folder", "DIR"}});
    // Only VERB is required, so operands[0] exists; PATH is optional and may be absent.
    const std::vector<std::string>& operands = line.Operands({"VERB", "[PATH]"});
    // Without --folder, folder stays empty, and InFolder then yields bare file names relative to
    // the current folder.
    Options options{operands[0], line.Text("--folder"), operands.size() > 1 ? operands[1] : ""};
    static const char* const kVerbs[] = {"list", "verify", "cat", "merge", "delete"};
    // Checks the verb against the fixed list before any operand rules, so a mistyped verb gets the
    // list of valid ones.
    if (std::find(std::begin(kVerbs), std::end(kVerbs), options.verb) == std::end(kVerbs)) {
        throw CUsageError("unknown verb '" + options.verb + "' (list, verify, cat, merge or delete)");
    }
    // PATH is required for cat and rejected for every other verb, which keeps path empty except
    // for cat.
    if (options.verb == "cat" && operands.size() < 2) throw CUsageError("missing PATH");
    if (options.verb != "cat" && operands.size() > 1) throw UnexpectedArgument(operands[1]);
    return options;
}

// Prints the message with the command prefix and returns kExitFailed, so callers can write return
// Fail(...).
int Fail(const std::string& message) {
    std::fprintf(stderr, "velmor pack: %s\n", message.c_str());
    return kExitFailed;
}

// Why data.vaf cannot be read: it is not there, or something else.
std::string Unreadable(const std::string& path) {
    // Splits a missing file from one that exists but cannot be read or sought.
    return path + (platform::PathExists(path) ? " cannot be read" : ": no such file");
}

std::string InFolder(const Options& options, const std::string& name) {
    // An empty folder gives the bare name; folder "game" and name "Version.ini" give
    // "game/Version.ini".
    return options.folder.empty() ? name : options.folder + "/" + name;
}

// The status line goes to standard error, the file progress bar to the terminal,
// the recovery marker into the folder's Version.ini.
class CCommandLineHost : public IPackHost {
public:
    // versionFile is the Version.ini into which WriteStartUpdate writes the recovery marker.
    explicit CCommandLineHost(std::string versionFile) : m_strVersionFile(std::move(versionFile)) {}
    // The progress bar is finished first so the error message starts on its own line instead of
    // after the bar.
    void ShowStatusError(const std::string& text) override {
        m_progress.Finish();
        std::fprintf(stderr, "velmor pack: %s\n", text.c_str());
    }
    // Only the maximum is kept; the minimum is ignored, and later positions are shown against this
    // maximum.
    void SetFileProgressRange(uint64_t, uint64_t maximum) override { m_uRange = maximum; }
    void SetFileProgressPos(uint64_t position) override { m_progress.Update("file", position, m_uRange); }
    // Stores the marker as StartUpdate in the [Version] section and returns whether the profile
    // write succeeded.
    bool WriteStartUpdate(const std::string& marker) override {
        return platform::WriteProfileString(m_strVersionFile, "Version", "StartUpdate", marker);
    }
    // Called by the merge path once the pack operation ends, to close the progress display before
    // the result is printed.
    void Finish() { m_progress.Finish(); }

private:
    std::string m_strVersionFile;
    CTerminalProgress m_progress;
    // Stays 0 until the updater sets a range, so any position reported before that is drawn
    // against a maximum of 0.
    uint64_t m_uRange = 0;
};

// Pack names are GBK; they are shown in UTF-8, bytes that are not GBK as \xHH.
std::string Shown(const std::string& name) { return platform::GbkToUtf8(name); }

// Prints a folder, then its files, then its subfolders recursively, with depth*2 spaces of
// indentation. At depth 1 the folder line gets 2 spaces, its files 4, and its subfolders start at
// depth 2.
void PrintFolder(const PackFolder& folder, int depth) {
    std::string indent(static_cast<size_t>(depth) * 2, ' ');
    std::printf("%s%s/\n", indent.c_str(), Shown(folder.Name()).c_str());
    for (const PackFileEntry& entry : folder.Files()) {
        std::printf("%s  %s  offset %llu  size %u  extra %u\n", indent.c_str(), Shown(entry.Name).c_str(),
                    static_cast<unsigned long long>(entry.Offset), entry.Size, entry.Extra);
    }
    for (const auto& child : folder.Folders()) PrintFolder(*child, depth + 1);
}

int RunList(CPackUpdater& pack) {
    // The file count from the tree is printed next to the header's FileCount, so a mismatch shows
    // up in the listing.
    size_t files = CountPackFiles(pack.GameRoot());
    std::printf("Stamp %u  FileCount %u (%zu in the tree)  WastedBytes %u\n", pack.GameStamp(), pack.GameFileCount(),
                files, pack.WastedBytes());
    PrintFolder(pack.GameRoot(), 0);
    std::printf("rest space (%zu):\n", pack.RestSpace().Count());
    // Each rest space entry is a region of data.vaf; only its name, offset and size are printed,
    // with no extra field.
    pack.RestSpace().ForEach([](const PackFileEntry& entry) {
        std::printf("  %s  offset %llu  size %u\n", Shown(entry.Name).c_str(),
                    static_cast<unsigned long long>(entry.Offset), entry.Size);
    });
    return 0;
}

// Needs the current size of data.vaf. It first checks that files and free regions fit without
// conflict, then that FileCount matches the tree, and stops at the first problem.
int RunVerify(CPackUpdater& pack) {
    std::optional<uint64_t> dataSize = platform::FileSize(pack.DataFilePath());
    if (!dataSize) return Fail(Unreadable(pack.DataFilePath()));
    if (std::optional<std::string> conflict = FindPackConflict(pack, *dataSize)) return Fail(*conflict);
    if (auto count = FindFileCountProblem(pack.GameRoot(), pack.GameFileCount(), "data.vah")) return Fail(*count);
    size_t files = CountPackFiles(pack.GameRoot());
    std::printf("ok: %zu files, %zu rest space regions, data.vaf %llu bytes\n", files, pack.RestSpace().Count(),
                static_cast<unsigned long long>(*dataSize));
    return 0;
}

// `path` comes from the command line in UTF-8 and is looked up under its GBK name.
int RunCat(CPackUpdater& pack, const std::string& path) {
    // Pack names are stored in GBK, so a path that cannot be converted cannot name any entry.
    std::optional<std::string> gbk = platform::Utf8ToGbk(path);
    if (!gbk) return Fail("no file " + path + " in the pack: GBK, the code page of pack names, cannot hold it");
    const PackFileEntry* entry = pack.FindPath(*gbk);
    if (!entry) return Fail("no file " + path + " in the pack");
    platform::CFile data;
    // Both opening and seeking to the entry's offset report as an unreadable data.vaf.
    if (!data.Open(pack.DataFilePath(), platform::CFile::Mode::Read) || !data.Seek(entry->Offset)) {
        return Fail(Unreadable(pack.DataFilePath()));
    }
    // The bytes are streamed in 64 KiB chunks. An entry of 100000 bytes is read as 65536 and then
    // 34464.
    std::vector<char> buffer(1 << 16);
    uint64_t remaining = entry->Size;
    while (remaining > 0) {
        size_t chunk = static_cast<size_t>(std::min<uint64_t>(remaining, buffer.size()));
        // A short read means the entry runs past the end of data.vaf.
        if (data.Read(buffer.data(), chunk) != chunk) return Fail(path + " ends outside " + pack.DataFilePath());
        if (std::fwrite(buffer.data(), 1, chunk, stdout) != chunk) return Fail("standard output cannot be written");
        remaining -= chunk;
    }
    // The flush makes buffered write errors show up here, so the exit status reflects them.
    return std::fflush(stdout) == 0 ? 0 : Fail("standard output cannot be written");
}

// Runs the merge with a host that writes markers into the folder's Version.ini. The progress
// display is closed before the outcome is printed.
int RunMerge(const Options& options) {
    CCommandLineHost host(InFolder(options, "Version.ini"));
    CPackUpdater pack(host, options.folder);
    bool merged = pack.MergeUpdatePack();
    host.Finish();
    // When the pack records no failure text, the command only returns kExitFailed without printing
    // another line.
    if (!merged) return pack.Failure().empty() ? kExitFailed : Fail(pack.Failure());
    std::printf("merged: %u files in the pack\n", pack.GameFileCount());
    return 0;
}

// Surrounds the delete and the header save with the start and end markers. On failure the end
// marker is not written, so Version.ini still holds the start marker.
int RunDelete(const Options& options) {
    CCommandLineHost host(InFolder(options, "Version.ini"));
    CPackUpdater pack(host, options.folder);
    // As the launcher's final step: the pack counts as damaged until the header is saved.
    host.WriteStartUpdate(kMarkerUpdateStart);
    // The || short-circuits, so the header is saved only after the delete list has been applied.
    if (!pack.ApplyDeleteList() || !pack.SaveDataHeader()) return Fail(pack.Failure());
    host.WriteStartUpdate(kMarkerUpdateEnd);
    std::printf("done: %u files in the pack, %zu rest space regions\n", pack.GameFileCount(), pack.RestSpace().Count());
    return 0;
}

int RunPack(const std::vector<std::string>& args) {
    Options options = ParseOptions(args);
    // Merge and delete go through their own paths, which build their own host and pack and do not
    // call LoadGameHeader here.
    if (options.verb == "merge" || options.verb == "delete") {
        // The pack counts as damaged until either ends; Ctrl-C waits for that.
        StopOnInterrupt();
        return options.verb == "merge" ? RunMerge(options) : RunDelete(options);
    }
    CCommandLineHost host(InFolder(options, "Version.ini"));
    CPackUpdater pack(host, options.folder);
    // The read-only verbs need the header loaded first; a load failure prints the pack's failure
    // text.
    if (!pack.LoadGameHeader()) return Fail(pack.Failure());
    if (options.verb == "list") return RunList(pack);
    if (options.verb == "verify") return RunVerify(pack);
    // ParseOptions has already limited the verb to five values, so what is left here is cat.
    return RunCat(pack, options.path);
}

// This registers pack and its help text under the command name.
CCommandRegistration registration({
    .name = "pack",
    .summary = "inspect, verify, merge into and trim the game data pack",
    .usage = "velmor pack list|verify|cat PATH|merge|delete [--folder DIR]",
    .help = "Works on the game pack data.vah/data.vaf of the game folder DIR (default: the\n"
            "current folder).\n"
            "\n"
            "Verbs:\n"
            "  list       the folder tree with every file's offset and size, then the rest space\n"
            "             (names in UTF-8; a byte that is not GBK shows as \\xHH)\n"
            "  verify     check that every file and free region lies inside data.vaf, that no\n"
            "             two overlap and that FileCount counts the tree's files; exit 1 with\n"
            "             the first conflict otherwise\n"
            "  cat PATH   write the bytes of the file at PATH (UTF-8, \\ or /, case of A-Z\n"
            "             ignored) to standard output\n"
            "  merge      merge update.vah/update.vaf into the pack and delete them; the recovery\n"
            "             marker StartUpdate is kept in the folder's Version.ini\n"
            "  delete     remove the paths listed in delete.lst, trim the rest space list and\n"
            "             save data.vah; markers as for merge\n"
            "\n"
            "Exit status: 0 on success; 1 with a message naming the file otherwise; 2 a usage\n"
            "error; 130 stopped by Ctrl-C (merge and delete finish their change of the pack\n"
            "first; a second Ctrl-C ends at once and leaves the pack marked as damaged).\n",
    .run = &RunPack,
});

}  // namespace
