#pragma once
// Signs a patch host's release: every published patch and launcher under
// ROOT/velmor goes into [Integrity] of UpdateVersion.ini with its SHA-256 and
// size, under a Serial above the one published, and UpdateVersion.ini.sig is
// written after the list. Both writes are atomic; between the two, a launcher
// that verifies sees the new list with the old signature and refuses that one
// run, and the next run finds the pair agreeing again.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/records/ReleaseIntegrity.h"
#include "tools/publish/StopTest.h"

struct SigningRequest {
    std::string keyPath;             // NAME.key
    std::optional<int64_t> expires;  // UTC seconds; no expiry when not given
    std::optional<uint64_t> serial;  // instead of the published Serial + 1; must be above it
    StopTest stop;
};

class CReleaseSigner {
public:
    // Reads the secret key and settles the Serial from the list published under
    // `root`; false with `error` when either cannot be had. Writes nothing.
    bool Prepare(const std::string& root, const SigningRequest& request, std::string& error);
    // Lists the files that `list` publishes and writes it, signed, as the host's
    // list, then the signature. False with `error` when anything failed.
    bool Publish(std::string_view list, std::string& error);

    // What the last Publish listed and under which Serial.
    const ReleaseIntegrity& Integrity() const { return m_integrity; }
    std::string KeyFingerprint() const;
    // The last Publish wrote the list (its signature may have failed after it).
    bool ListWritten() const { return m_bListWritten; }

private:
    std::string m_root;
    SigningRequest m_request;
    std::optional<platform::CEd25519Key> m_key;
    ReleaseIntegrity m_integrity;
    bool m_bListWritten = false;
};

// Where the signature of the list under `root` lies.
std::string PublishedSignaturePath(const std::string& root);
