/*
 * Builds, reads and compares game folders for the end-to-end tests. MakeGameFolder packs a
 * version's packed files with `velmor mkpack` from a scratch folder and writes its loose files
 * beside the pack. ReadGameContent reads a folder back as loose files plus pack entries keyed by
 * PackKey, and ExpectedContent keys a version the same way, so DescribeDifference can compare the
 * two. StartVelmor and AwaitExit run the tool as a child process whose output goes to a log file.
 */
#include "tests/e2e/GameFolder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <thread>

#include "pack/PackUpdater.h"
#include "pack/PackVerify.h"
#include "platform/AsciiCase.h"
#include "platform/FileSystem.h"
#include "platform/NamedMutex.h"
#include "platform/ProfileFile.h"
#include "tests/support/GbkText.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace e2e {
namespace {

// The pack is only read here: nothing to show, no marker to write.
class CReadOnlyPackHost : public IPackHost {
public:
    void ShowStatusError(const std::string&) override {}
    void SetFileProgressRange(uint64_t, uint64_t) override {}
    void SetFileProgressPos(uint64_t) override {}
    bool WriteStartUpdate(const std::string&) override { return false; }
};

// These files stay out of the loose set because the pack and RecordValue cover them; the name is
// lower-cased first, so any spelling matches.
bool IsRecordOrPack(const std::string& relative) {
    std::string lower = platform::ToLowerAscii(relative);
    return lower == "version.ini" || lower == "data.vah" || lower == "data.vaf" || lower == platform::kFolderLockFile;
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// Pack paths are found without regard to the case of A-Z, so their spelling is
// not part of what a folder holds. Names are GBK: only A-Z are folded, and only
// the separators put between names become '/' (a trail byte 0x5C stays).
std::string PackKey(std::string path) {
    for (char& c : path) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return path;
}

// Walks the pack tree depth first, joining folder names with '/' and cutting each file's bytes out
// of data.vaf at its offset and size; a later entry with the same key replaces an earlier one.
void CollectPacked(const PackFolder& folder, const std::string& prefix, const std::string& data, FileSet& packed) {
    for (const PackFileEntry& entry : folder.Files())
        packed[PackKey(prefix + entry.Name)] = data.substr(static_cast<size_t>(entry.Offset), entry.Size);
    for (const auto& child : folder.Folders()) CollectPacked(*child, prefix + child->Name() + "/", data, packed);
}

}  // namespace

std::string Velmor() { return testsupport::BuildFolder() + "/tools/velmor"; }

// argv is built before fork, so the child only has to open, dup2 and execv; `copies` keeps the
// argument strings alive behind their data() pointers.
pid_t StartVelmor(const std::vector<std::string>& arguments, const std::string& log) {
    std::string velmor = Velmor();
    std::vector<char*> argv{velmor.data()};
    std::vector<std::string> copies(arguments);
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = fork();
    if (child == 0) {
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(out, 2);
        execv(velmor.c_str(), argv.data());
        // 127 is returned when execv fails, the status a shell gives a command it cannot run.
        _exit(127);
    }
    return child;
}

// Polls up to 1000 times with 10 ms sleeps, about ten seconds in all; a child still running after
// that is killed and reaped, and the result is nullopt.
std::optional<int> AwaitExit(pid_t child) {
    int status = 0;
    for (int i = 0; i < 1000 && waitpid(child, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (waitpid(child, &status, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return std::nullopt;
    }
    // A child ended by a signal gives 128 plus its number, as a shell reports it: SIGKILL (9)
    // gives 137.
    if (!WIFEXITED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

std::string NoiseBytes(size_t count, uint32_t seed) {
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    // Each byte is the top 8 bits of one 32-bit draw, so the same count and seed always give the
    // same bytes.
    for (char& byte : bytes) byte = static_cast<char>(generator() >> 24);
    return bytes;
}

void MakeGameFolder(const std::string& folder, const GameVersion& version, const std::string& scratch) {
    std::error_code ignored;
    // The scratch folder is emptied first, so files of an earlier version never end up in this
    // pack.
    fs::remove_all(scratch, ignored);
    fs::create_directories(scratch);
    fs::create_directories(folder);
    for (const auto& [path, bytes] : version.packed) testsupport::WriteFile(scratch + "/" + path, bytes);
    CommandResult packed = RunCommand(Velmor() + " mkpack --from " + Quoted(scratch) + " --folder " + Quoted(folder));
    if (packed.status != 0) throw std::runtime_error("velmor mkpack failed: " + packed.output);
    for (const auto& [path, bytes] : version.loose) testsupport::WriteFile(folder + "/" + path, bytes);
    // Game.exe gets owner execute permission so the launcher can run it as a script.
    if (version.loose.count("Game.exe"))
        fs::permissions(folder + "/Game.exe", fs::perms::owner_all | fs::perms::group_read);
}

void WriteLocalRecord(const std::string& folder, uint32_t currentVersion, const std::string& marker) {
    std::string record = "[Version]\r\nCheckVersion=2\r\nCurrentVersion=" + std::to_string(currentVersion) + "\r\n";
    if (!marker.empty()) record += "StartUpdate=" + marker + "\r\n";
    testsupport::WriteFile(folder + "/Version.ini", record);
}

GameContent ReadGameContent(const std::string& folder) {
    GameContent content;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (!it->is_regular_file()) continue;
        std::string relative = fs::relative(it->path(), folder).generic_string();
        if (!IsRecordOrPack(relative)) content.loose[relative] = testsupport::ReadFile(it->path().string());
    }

    CReadOnlyPackHost host;
    CPackUpdater pack(host, folder);
    // Without a readable header the result has its loose files but no packed ones, and error is
    // set.
    if (!pack.LoadGameHeader()) {
        content.error = "data.vah cannot be read";
        return content;
    }
    // A missing data.vaf is read as empty, so FindPackConflict checks the entries against a size
    // of zero.
    std::string data = testsupport::Exists(folder + "/data.vaf") ? testsupport::ReadFile(folder + "/data.vaf") : "";
    if (auto conflict = FindPackConflict(pack, data.size())) {
        content.error = *conflict;
        return content;
    }
    CollectPacked(pack.GameRoot(), "", data, content.packed);
    return content;
}

GameContent ExpectedContent(const GameVersion& version) {
    GameContent content;
    // The pack holds its names in GBK, as iconv writes them.
    for (const auto& [path, bytes] : version.packed) content.packed[PackKey(testsupport::Gbk(path))] = bytes;
    content.loose = version.loose;
    return content;
}

std::string RecordValue(const std::string& folder, const std::string& key) {
    return platform::GetProfileString(folder + "/Version.ini", "Version", key);
}

std::string RecordingGameScript(const std::string& record) {
    // The script writes a .tmp file and then renames it, so a reader polling for the record never
    // sees half of it.
    return "#!/bin/sh\necho \"$@\" > '" + record + ".tmp'\nmv '" + record + ".tmp' '" + record + "'\n";
}

void CopyFolder(const std::string& from, const std::string& to) {
    std::error_code ignored;
    fs::remove_all(to, ignored);
    fs::copy(from, to, fs::copy_options::recursive);
}

// The result is empty when the folder matches; otherwise it is the read error followed by the pack
// and loose differences.
std::string DifferenceFrom(const GameVersion& version, const std::string& folder) {
    GameContent expected = ExpectedContent(version);
    GameContent actual = ReadGameContent(folder);
    return actual.error + DescribeDifference(expected.packed, actual.packed) +
           DescribeDifference(expected.loose, actual.loose);
}

}  // namespace e2e
