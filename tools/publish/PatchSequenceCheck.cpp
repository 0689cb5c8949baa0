// Every patch from the first one a base installation asks for (or --from) to
// PatchFileVersion, each fetched and read completely as a player's launcher would.
#include "engine/records/PatchHost.h"
#include "platform/AnonymousFile.h"
#include "tools/publish/HostAnswer.h"
#include "tools/publish/HostCheck.h"
#include "tools/publish/PatchContentCheck.h"

namespace {

// After this many broken patches in a row the rest are not asked for.
constexpr int kMaxBrokenInARow = 10;

// Walks from options.firstPatch to the fetched list's PatchFileVersion, fetching and checking each
// patch in turn and stopping early after kMaxBrokenInARow consecutive failures.
class CPatchSequenceCheck : public IHostCheck {
public:
    void Run(HostCheckRun& run) override {
        // Without a list or a numeric PatchFileVersion the sequence has no end, so nothing is
        // checked.
        if (!run.list || !run.list->patchFileVersion.number) return;
        uint32_t first = run.options.firstPatch;
        uint32_t last = *run.list->patchFileVersion.number;
        // For example first 5 with PatchFileVersion 3 gives a single note and no fetches.
        if (last < first) {
            run.findings.Note(PatchUrl(run.options.host, first), "no patch from " + std::to_string(first) +
                                                                     " on is published (PatchFileVersion " +
                                                                     std::to_string(last) + ")");
            return;
        }
        int brokenInARow = 0;
        // The end test sits after the check rather than in the loop condition, so a last of
        // UINT32_MAX never wraps `patch` round to 0.
        for (uint32_t patch = first;; ++patch) {
            brokenInARow = CheckPatch(run, patch) ? 0 : brokenInARow + 1;
            if (patch == last) return;
            // For example first 2, last 30, patches 2 to 11 all broken: after 11 the count is 10,
            // so 12 is reported as not asked for, along with the 30 - 11 - 1 = 18 after it.
            if (brokenInARow == kMaxBrokenInARow) {
                run.findings.Fail(PatchUrl(run.options.host, patch + 1),
                                  "not asked for, nor the " + std::to_string(last - patch - 1) +
                                      " after it: " + std::to_string(kMaxBrokenInARow) + " broken patches in a row");
                return;
            }
        }
    }

private:
    // The patch's bytes go to a file in memory, where the archive reader reads them.
    static bool CheckPatch(HostCheckRun& run, uint32_t patch) {
        const std::string url = PatchUrl(run.options.host, patch);
        platform::CAnonymousFile file;
        if (!file.Create(PatchFileName(patch).c_str())) {
            run.findings.Fail(url, "cannot keep the patch in memory to read it");
            return false;
        }
        bool kept = true;
        // Sees the same bytes as they arrive, so the patch is held against the signed list without
        // a second read.
        CListedFileCheck listed(run);
        HostAnswer answer = FetchAnswer(run.client, url, [&](const char* bytes, size_t count) {
            // Once a write fails, `kept` stays false and later writes are skipped, but the bytes
            // still reach the listed check.
            kept = kept && file.Write(bytes, count);
            listed.Consume(bytes, count);
        });
        // An answer that breaks the host contract ends the check before the kept copy is judged.
        if (std::string breach = FindContractBreach(answer); !breach.empty()) {
            run.findings.Fail(url, breach + "; players stop before patch " + std::to_string(patch));
            return false;
        }
        if (!kept) {
            run.findings.Fail(url, "cannot keep the patch in memory to read it");
            return false;
        }
        bool sound = true;
        if (std::string problem = listed.Problem(PatchIntegrityName(patch)); !problem.empty()) {
            run.findings.Fail(url, problem);
            sound = false;
        }
        std::string summary;
        // The content is read even when the list check failed, so both kinds of problem are
        // reported; OK only when both pass.
        if (!CheckPatchContent(file.Path(), url, run.findings, summary) || !sound) return false;
        run.findings.Ok(url, std::to_string(answer.bodyBytes) + " bytes, " + summary +
                                 (run.integrity ? ", as the signed list names it" : "") + answer.Redirection());
        return true;
    }
};

}  // namespace

std::unique_ptr<IHostCheck> MakePatchSequenceCheck() { return std::make_unique<CPatchSequenceCheck>(); }
