#pragma once
// What a run checks when the game folder trusts a publisher's keys (velmor.pub):
// the published list is taken only with a signature by one of them, a sound
// [Integrity], a Serial not below the one last accepted here and an expiry not
// passed; every file fetched after it (patches, the launcher) must be listed
// there and arrive with the listed size and SHA-256. Without velmor.pub the
// guard is off and nothing is checked. The guard decides; the worker shows its
// refusals, ends the run and deletes what was refused.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/records/ReleaseIntegrity.h"
#include "platform/Ed25519Key.h"
#include "platform/Sha256.h"

class CVersionRecords;

// Why a run ends: the message (string-table text and location code) for the
// status line and the box, and what it leaves out, for the command line.
struct SRefusal {
    std::string text;
    std::string reason;

    explicit operator bool() const { return !text.empty(); }
};

// A file a run fetches, as the signed list knows it.
struct SListedDownload {
    bool bLauncher = false;  // the new launcher (or the test channel's); else a patch
    std::string listName;    // its key in [Integrity]: "pv0002", "new_updater.exe"
    std::string fileName;    // its name on the host, for the message: "pv0002.patch"
};

SListedDownload ListedPatch(uint32_t patchNumber);
// The test channel fetches test_updater.exe, listed under that name.
SListedDownload ListedLauncher(bool testChannel);

// The largest published list a guarded run reads; a signed list of ten
// thousand patches takes under a megabyte.
constexpr uint64_t kGuardedListLimit = 16 << 20;

class CReleaseGuard {
public:
    // Reads the game folder's velmor.pub anew, for a new run; off without one. A
    // file that is there but gives no public key refuses the run: a damaged key
    // file must never make the launcher take what it is sent unchecked.
    SRefusal Load(const CVersionRecords& records);
    bool IsOn() const { return m_bOn; }

    // Judges the downloaded list (nothing when it could not be read whole) and its
    // signature (nothing when the host gave none; `noSignature` says why). On
    // acceptance the list's [Integrity] governs the rest of the run.
    SRefusal AcceptList(const std::optional<std::string>& list, const std::optional<std::string>& signature,
                        const std::string& noSignature, uint64_t lastAcceptedSerial, int64_t nowUtc);
    // The accepted list's Serial.
    uint64_t Serial() const { return m_integrity.serial; }

    // Before a download: the list must name the file.
    SRefusal CheckListed(const SListedDownload& file) const;
    // Once the host announced the size: it must be the listed one, or nothing is
    // downloaded.
    SRefusal CheckAnnouncedSize(const SListedDownload& file, int64_t announced) const;
    // The complete download: its size and SHA-256 must be the listed ones.
    SRefusal CheckArrived(const SListedDownload& file, uint64_t size,
                          const std::optional<platform::Sha256Digest>& digest) const;

    // The list's entry of a file, or null.
    const ListedFile* Listed(const SListedDownload& file) const { return m_integrity.Find(file.listName); }

private:
    SRefusal DownloadRefusal(const SListedDownload& file, bool listed, std::string reason) const;

    bool m_bOn = false;
    std::vector<platform::CEd25519Key> m_keys;
    ReleaseIntegrity m_integrity;
};
