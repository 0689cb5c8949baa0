// The signed release, when the operator gives the players' keys: the list's
// signature, Serial and expiry as a launcher that verifies judges them; the
// patches and launchers are then held against the hashes the list gives.
#include <algorithm>

#include "engine/records/PatchHost.h"
#include "platform/Clock.h"
#include "tools/publish/HostAnswer.h"
#include "tools/publish/HostCheck.h"

namespace {

// An expiry this close is noted: the operator must sign again before it.
constexpr int64_t kExpiryWarning = 14 * 86400;

// Runs only when trusted keys are given and a list was fetched: it fetches the signature, verifies
// the list's bytes against it, and only on acceptance stores the list's integrity in
// run.integrity.
class CReleaseSignatureCheck : public IHostCheck {
public:
    void Run(HostCheckRun& run) override {
        if (run.options.trustedKeys.empty() || !run.list) return;
        const std::string url = VersionListSignatureUrl(run.options.host);
        std::string signature;
        HostAnswer answer = FetchAnswer(run.client, url, [&signature](const char* bytes, size_t count) {
            // Bytes past kSignatureFileLimit are dropped, so an oversized answer yields a cut
            // signature instead of growing without bound.
            if (signature.size() < kSignatureFileLimit)
                signature.append(bytes, std::min(count, kSignatureFileLimit - signature.size()));
        });
        if (std::string breach = FindContractBreach(answer); !breach.empty()) {
            run.findings.Fail(url, breach + "; launchers that hold the key refuse every list without it");
            return;
        }
        const int64_t now = platform::UtcSeconds();
        // The current time is passed so that the verdict can weigh the list's expiry, together
        // with the accepted Serial.
        ListVerification verdict =
            VerifyVersionList(run.listBytes, signature, run.options.trustedKeys, run.options.acceptedSerial, now);
        const std::string listUrl = VersionListUrl(run.options.host);
        if (!verdict.Accepted()) {
            // Only a bad signature is filed against the signature's URL; every other refused
            // verdict is filed against the list's.
            bool aboutSignature = verdict.verdict == ListVerdict::BadSignature;
            run.findings.Fail(aboutSignature ? url : listUrl,
                              verdict.reason + "; launchers that hold the key refuse the list and update nothing");
            return;
        }
        const ReleaseIntegrity& integrity = verdict.integrity;
        std::string expiry = integrity.expires ? "expires " + FormatUtcTime(*integrity.expires) : "no expiry";
        run.findings.Ok(listUrl, "signed by key " + run.options.trustedKeys[verdict.signer].Fingerprint() +
                                     ", Serial " + std::to_string(integrity.serial) + ", " + expiry + ", " +
                                     std::to_string(integrity.files.size()) + " files listed");
        // For example an expiry 10 days off (864000 seconds, under 1209600) is noted.
        if (integrity.expires && *integrity.expires - now < kExpiryWarning) {
            run.findings.Note(listUrl, "the list expires at " + FormatUtcTime(*integrity.expires) +
                                           ": sign it again before then, or launchers that verify stop updating");
        }
        // Set only after acceptance, so a refused list leaves run.integrity as it was.
        run.integrity = integrity;
    }
};

}  // namespace

std::unique_ptr<IHostCheck> MakeReleaseSignatureCheck() { return std::make_unique<CReleaseSignatureCheck>(); }

void CListedFileCheck::Consume(const char* bytes, size_t count) {
    // Without an integrity nothing is hashed or counted, and Problem then reports nothing.
    if (!m_pIntegrity) return;
    m_hasher.Update(bytes, count);
    m_size += count;
}

std::string CListedFileCheck::Problem(std::string_view name) {
    if (!m_pIntegrity) return {};
    const ListedFile* listed = m_pIntegrity->Find(name);
    if (!listed)
        return "the signed list does not list it as " + std::string(name) + ": launchers that verify refuse it";
    // Both the byte count and the hash of what passed through Consume are held against the listed
    // entry.
    std::string mismatch = listed->Mismatch(m_size, m_hasher.Finish());
    if (mismatch.empty()) return {};
    return "not the file the signed list names (" + mismatch + "): launchers that verify refuse it";
}
