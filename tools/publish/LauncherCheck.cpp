// The newer launcher: players whose updater version is below UpdaterVersion
// fetch new_updater.exe and start it through Game.exe, so it must be a program
// Windows (and Wine) can run.
#include <algorithm>
#include <cstring>

#include "engine/records/PatchHost.h"
#include "engine/records/VersionRecords.h"
#include "tools/publish/HostAnswer.h"
#include "tools/publish/HostCheck.h"

namespace {

// Enough of a program's head to hold its DOS header and the offset of its PE header.
constexpr size_t kHeadLimit = 64 * 1024;
constexpr size_t kPeOffsetField = 0x3C;

// "MZ", then at the offset the DOS header names, "PE\0\0".
bool IsWindowsExecutable(const std::string& head) {
    if (head.size() < kPeOffsetField + 4 || head.compare(0, 2, "MZ") != 0) return false;
    uint32_t offset = 0;
    for (int i = 3; i >= 0; --i) offset = (offset << 8) | static_cast<unsigned char>(head[kPeOffsetField + i]);
    return offset <= head.size() - 4 && std::memcmp(head.data() + offset, "PE\0\0", 4) == 0;
}

// The first bytes as text, for a person to recognise an error page.
std::string Beginning(const std::string& head) {
    std::string shown;
    for (char c : head.substr(0, 16)) shown += (c >= 0x20 && c < 0x7F) ? c : '.';
    return shown;
}

class CLauncherCheck : public IHostCheck {
public:
    void Run(HostCheckRun& run) override {
        if (!run.list || !run.list->updaterVersion.number || *run.list->updaterVersion.number <= kOwnUpdaterVersion)
            return;
        Check(run, UpdaterUrl(run.options.host, false), kNewUpdaterFile, true);
        Check(run, UpdaterUrl(run.options.host, true), kTestUpdaterFile, false);
    }

private:
    static void Check(HostCheckRun& run, const std::string& url, const char* name, bool required) {
        std::string head;
        CListedFileCheck listed(run);
        HostAnswer answer = FetchAnswer(run.client, url, [&](const char* bytes, size_t count) {
            if (head.size() < kHeadLimit) head.append(bytes, std::min(count, kHeadLimit - head.size()));
            listed.Consume(bytes, count);
        });
        std::string problem = FindContractBreach(answer);
        if (problem.empty() && !IsWindowsExecutable(head)) {
            problem = "not a Windows executable (it begins with '" + Beginning(head) + "')";
        }
        if (problem.empty()) problem = listed.Problem(name);
        if (problem.empty()) {
            run.findings.Ok(url, std::to_string(answer.bodyBytes) + " bytes, a Windows executable" +
                                     (run.integrity ? ", as the signed list names it" : "") + answer.Redirection());
        } else if (required) {
            run.findings.Fail(url, problem + "; UpdaterVersion " + run.list->updaterVersion.text +
                                       " sends every player's launcher here");
        } else {
            run.findings.Note(url, problem + " (only the test channel asks for it)");
        }
    }
};

}  // namespace

std::unique_ptr<IHostCheck> MakeLauncherCheck() { return std::make_unique<CLauncherCheck>(); }
