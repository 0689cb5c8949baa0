// The published list: fetched as the launcher fetches it, its keys read strictly.
#include <algorithm>

#include "engine/records/PatchHost.h"
#include "engine/records/VersionRecords.h"
#include "platform/AnonymousFile.h"
#include "tools/publish/HostAnswer.h"
#include "tools/publish/HostCheck.h"

namespace {

// The list is a few lines; more than this is not kept for reading.
constexpr size_t kListLimit = 1 << 20;
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

class CVersionListCheck : public IHostCheck {
public:
    void Run(HostCheckRun& run) override {
        const std::string url = VersionListUrl(run.options.host);
        std::string body;
        // Keeps only the first kListLimit bytes: a 3 MiB answer leaves 1 MiB in body, and the last
        // chunk that fits is cut to the room left.
        HostAnswer answer = FetchAnswer(run.client, url, [&body](const char* bytes, size_t count) {
            if (body.size() < kListLimit) body.append(bytes, std::min(count, kListLimit - body.size()));
        });
        // A non-empty breach means the answer cannot serve as the list, so nothing is read from
        // it.
        if (std::string breach = FindContractBreach(answer); !breach.empty()) {
            run.findings.Fail(url, breach + "; without the published list no player is updated");
            return;
        }
        // ReadPublishedList takes a path, so the fetched bytes go into an anonymous file under the
        // name the launcher gives the list.
        platform::CAnonymousFile copy;
        if (!copy.Create("UpdateVersion.ini") || !copy.Write(body.data(), body.size())) {
            run.findings.Fail(url, "cannot keep the list in memory to read it");
            return;
        }
        run.list = ReadPublishedList(copy.Path());
        run.listBytes = std::move(body);
        // Each check stands to the left of &&, so all three run and every bad key is reported in
        // one pass, not just the first.
        bool sound = CheckRequired(run, url, run.list->updaterVersion);
        sound = CheckRequired(run, url, run.list->patchFileVersion) && sound;
        sound = CheckCheckVersion(run, url, run.list->checkVersion) && sound;
        if (!sound) return;
        const PublishedList& list = *run.list;
        // Both required keys have numbers here, since a false CheckRequired returned above.
        if (*list.patchFileVersion.number < kBaseInstallationLevel) {
            run.findings.Note(url, "PatchFileVersion 0 is below a base installation's level " +
                                       std::to_string(kBaseInstallationLevel) + ": players are never patched");
        }
        // Tested on the bytes as fetched, kept in run.listBytes.
        if (run.listBytes.starts_with(kUtf8ByteOrderMark)) {
            run.findings.Note(url, "the list begins with a UTF-8 byte-order mark; launchers read it as if it had none");
        }
        run.findings.Ok(url, "CheckVersion " + (list.checkVersion.Present() ? list.checkVersion.text : "absent") +
                                 ", UpdaterVersion " + list.updaterVersion.text + ", PatchFileVersion " +
                                 list.patchFileVersion.text + answer.Redirection());
    }

private:
    // ParseRecordNumber shows what the launcher's own reading makes of the text, set beside the
    // strict reading's complaint.
    static std::string AsTheLauncherReadsIt(const ListKey& key) {
        return " (the launcher reads it as " + std::to_string(ParseRecordNumber(key.text)) + ")";
    }

    // UpdaterVersion and PatchFileVersion: without them the launcher rejects the list.
    static bool CheckRequired(HostCheckRun& run, const std::string& url, const ListKey& key) {
        // A key that is absent fails with its own message; one that is present but has no number
        // fails through Describe.
        if (!key.Present()) {
            run.findings.Fail(url, "no " + std::string(key.name) +
                                       " in section [Version]: every launcher "
                                       "rejects the list");
            return false;
        }
        if (!key.number) {
            run.findings.Fail(url, key.Describe() + AsTheLauncherReadsIt(key));
            return false;
        }
        return true;
    }

    // CheckVersion may be absent; only one that is present but unreadable fails.
    static bool CheckCheckVersion(HostCheckRun& run, const std::string& url, const ListKey& key) {
        if (key.Present() && !key.number) {
            run.findings.Fail(url, key.Describe() + AsTheLauncherReadsIt(key));
            return false;
        }
        // An absent key has no number, so it compares unequal to kValidCheckVersion and gets the
        // note too.
        if (key.number != kValidCheckVersion) {
            run.findings.Note(url, "CheckVersion is " + (key.Present() ? key.text : std::string("absent")) +
                                       ": patching is not published, launchers start the game as it is");
        }
        return true;
    }
};

}  // namespace

std::unique_ptr<IHostCheck> MakeVersionListCheck() { return std::make_unique<CVersionListCheck>(); }
