#pragma once
// The signed part of a release: section [Integrity] of the published list
// UpdateVersion.ini, with the SHA-256 and size of every file the list publishes
// (patches and launchers), a Serial that only grows and an optional expiry,
// and UpdateVersion.ini.sig, the detached Ed25519 signature over the exact bytes
// of the list. Launchers without a trusted key read only [Version] and ignore
// both; one that holds the key accepts a list only as VerifyVersionList says.
//
//   [Integrity]
//   Serial=7
//   Expires=2027-01-31T00:00:00Z
//   pv0002=<64 hexadecimal digits> 1048576
//   new_updater.exe=<64 hexadecimal digits> 5242880
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Ed25519Key.h"
#include "platform/Sha256.h"

constexpr const char* kIntegritySection = "Integrity";
constexpr const char* kSerialKey = "Serial";
constexpr const char* kExpiresKey = "Expires";
// A signature is 64 bytes; readers of UpdateVersion.ini.sig take no more than
// this, so that an error page in its place is not kept whole.
constexpr size_t kSignatureFileLimit = 4096;

// The name under which patch n is listed: "pv0002" ("pv%.4u").
std::string PatchIntegrityName(uint32_t patchNumber);

struct ListedFile {
    std::string name;
    platform::Sha256Digest sha256{};
    uint64_t size = 0;

    // Empty when `size` bytes with `digest` are this file; otherwise what differs
    // ("SHA-256 ab12... where the list says cd34..."). A digest that could not be
    // made matches nothing.
    std::string Mismatch(uint64_t actualSize, const std::optional<platform::Sha256Digest>& digest) const;
};

struct ReleaseIntegrity {
    uint64_t serial = 0;
    std::optional<int64_t> expires;  // seconds since 1970-01-01 00:00:00 UTC
    std::vector<ListedFile> files;

    // The file listed under `name`, compared without regard to case, or null.
    const ListedFile* Find(std::string_view name) const;
};

enum class IntegrityReading { Read, Absent, Malformed };

// Reads section [Integrity] of the list's bytes, strictly: every line a key,
// no key twice, Serial present. Malformed sets `error` to the line and why.
IntegrityReading ReadIntegritySection(std::string_view list, ReleaseIntegrity& integrity, std::string& error);

// The list with `integrity` as its [Integrity] section, at the end; any such
// section it had is dropped and every other line is kept byte for byte. The
// names of the files must be keys the reader reads back (the publisher's own).
std::string WithIntegritySection(std::string_view list, const ReleaseIntegrity& integrity);

enum class ListVerdict { Accepted, NoSignature, BadSignature, NoIntegritySection, Malformed, LowerSerial, Expired };

struct ListVerification {
    ListVerdict verdict = ListVerdict::NoSignature;
    std::string reason;  // why the list is refused, for a person; empty when accepted
    ReleaseIntegrity integrity;
    size_t signer = 0;  // the trusted key that made the signature, once it verified

    bool Accepted() const { return verdict == ListVerdict::Accepted; }
};

// Whether a launcher that trusts `trustedKeys` takes the list: the signature
// (the .sig file's bytes, empty when there is none) verifies over `list` with
// one of the keys, [Integrity] is there and sound, Serial is not below
// `lastAcceptedSerial` (0 before the first accepted list) and `nowUtc` is
// before Expires. The checks go in that order; the first that fails decides.
ListVerification VerifyVersionList(std::string_view list, std::string_view signature,
                                   const std::vector<platform::CEd25519Key>& trustedKeys, uint64_t lastAcceptedSerial,
                                   int64_t nowUtc);

// Times as the list writes them, UTC to the second: "2027-01-31T00:00:00Z".
std::string FormatUtcTime(int64_t seconds);
// Exactly that form, from 1970 to 9999; nothing for anything else.
std::optional<int64_t> ParseUtcTime(std::string_view text);
