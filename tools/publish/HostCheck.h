#pragma once
// `velmor host-check`: proves a patch host by doing what the players' launchers
// will do with it, short of writing a file. The run is a list of checks; each
// asks the host for what it needs and reports every finding as ok, note or FAIL,
// and later checks build on what earlier ones learned (the list's numbers).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/UpdateRun.h"
#include "engine/records/ReleaseIntegrity.h"
#include "engine/transfer/HttpClient.h"
#include "platform/Sha256.h"
#include "tools/publish/HostFindings.h"
#include "tools/publish/PublishedList.h"

struct HostCheckOptions {
    CPatchHost host;                          // as players' updater.uif names it
    uint32_t firstPatch = kFirstPatchNumber;  // the lowest patch asked for
    std::string uifPath;                      // the players' updater.uif, when given
    SHttpSettings http;
    // The keys of players' velmor.pub: the release must be signed by one of them,
    // with a Serial not below `acceptedSerial`.
    std::vector<platform::CEd25519Key> trustedKeys;
    uint64_t acceptedSerial = 0;
};

// What the checks of one run share.
struct HostCheckRun {
    explicit HostCheckRun(HostCheckOptions runOptions);

    HostCheckOptions options;
    CHttpClient client;
    CHostFindings findings;
    // The published list, once it was fetched; a key's number is set only when
    // the key means one number.
    std::optional<PublishedList> list;
    std::string listBytes;
    // The signed list's [Integrity], once the signature and the rest were accepted.
    std::optional<ReleaseIntegrity> integrity;
};

class IHostCheck {
public:
    virtual ~IHostCheck() = default;
    virtual void Run(HostCheckRun& run) = 0;
};

// The published list and its keys.
std::unique_ptr<IHostCheck> MakeVersionListCheck();
// With trusted keys: the list's signature, Serial and expiry.
std::unique_ptr<IHostCheck> MakeReleaseSignatureCheck();
// Every patch a base installation asks for, read completely.
std::unique_ptr<IHostCheck> MakePatchSequenceCheck();
// The newer launcher, when the list publishes one.
std::unique_ptr<IHostCheck> MakeLauncherCheck();
// The players' updater.uif, when given: its patch hosts and news pages.
std::unique_ptr<IHostCheck> MakeServerListCheck();

std::vector<std::unique_ptr<IHostCheck>> StandardHostChecks();

// Runs the standard checks and prints the summary; 0 without a FAIL, else 1.
int RunHostCheck(HostCheckOptions options);

// A served file held against its entry in the accepted signed list: hashed as
// it arrives, then compared. Without an accepted list there is nothing to hold
// it against.
class CListedFileCheck {
public:
    explicit CListedFileCheck(const HostCheckRun& run) : m_pIntegrity(run.integrity ? &*run.integrity : nullptr) {}

    void Consume(const char* bytes, size_t count);
    // Why launchers that verify refuse the file listed as `name`, or an empty text.
    std::string Problem(std::string_view name);

private:
    const ReleaseIntegrity* m_pIntegrity;
    platform::CSha256 m_hasher;
    uint64_t m_size = 0;
};
