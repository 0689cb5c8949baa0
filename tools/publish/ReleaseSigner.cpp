/*
 * Builds and writes a signed release for the host under a root folder in two calls. Prepare loads
 * the secret key and settles the next Serial and the expiry. Publish needs a successful Prepare
 * first; it hashes the files that the given list publishes and writes the signed list, then its
 * signature. The Serial comes from the [Integrity] section of the list already on disk, so each
 * signing goes one above the last unless --serial names a higher one. Publish hashes the patches
 * up to the list's PatchFileVersion in number order, then whichever launcher files exist, and
 * signs the list text with that section added.
 */
#include "tools/publish/ReleaseSigner.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "engine/records/PatchHost.h"
#include "platform/AnonymousFile.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/KeyFiles.h"
#include "tools/publish/PublishedList.h"

namespace fs = std::filesystem;

namespace {

// Files are hashed in 1 MiB pieces, so a stop request is seen between pieces and memory stays
// bounded whatever the patch size.
constexpr size_t kHashPiece = 1 << 20;
constexpr const char* kStopped = "stopped; nothing was signed";

// The number of a published patch's file name ("pv0002.patch" is 2), or nothing
// for any other name: only the spelling the launcher asks for counts.
std::optional<uint32_t> PatchNumberOf(const std::string& fileName) {
    // Twelve characters is the length of 'pv0002.patch'. The digits are what lies between the 2
    // leading and the 6 trailing characters. The round trip through PatchFileName then rejects
    // other spellings: 'pv00002.patch' parses to 2 but spells back as 'pv0002.patch'.
    if (fileName.size() < 12 || fileName.compare(0, 2, "pv") != 0) return std::nullopt;
    std::optional<uint32_t> number = ParseListNumber(std::string_view(fileName).substr(2, fileName.size() - 8));
    if (!number || PatchFileName(*number) != fileName) return std::nullopt;
    return number;
}

// Feeds the file piece by piece into one SHA-256 and counts its bytes, then fills `listed` with
// the given published name rather than the disk path; on any failure `listed` is untouched and
// `error` says why.
bool HashFile(const std::string& path, const std::string& name, const StopTest& stop, ListedFile& listed,
              std::string& error) {
    platform::CFile file;
    if (!file.Open(path, platform::CFile::Mode::Read)) {
        error = "cannot read " + path;
        return false;
    }
    platform::CSha256 hasher;
    std::vector<char> piece(kHashPiece);
    uint64_t size = 0;
    // n starts full so the first read happens, and the loop ends after the first short read. A 2.5
    // MiB file reads 1, 1 and 0.5 MiB for a size of 2621440. A file of exactly 2 MiB ends with an
    // empty read.
    for (size_t n = piece.size(); n == piece.size();) {
        if (StopRequested(stop)) {
            error = kStopped;
            return false;
        }
        n = file.Read(piece.data(), piece.size());
        hasher.Update(piece.data(), n);
        size += n;
    }
    std::optional<platform::Sha256Digest> digest = hasher.Finish();
    if (!digest) {
        error = "cannot compute the SHA-256 of " + path;
        return false;
    }
    listed = {name, *digest, size};
    return true;
}

// The patches up to `last` found under ROOT/velmor/patch, by number.
std::vector<std::pair<uint32_t, std::string>> PublishedPatches(const std::string& root, uint32_t last) {
    std::vector<std::pair<uint32_t, std::string>> patches;
    std::error_code failed;
    // A folder that cannot be opened leaves the iterator at its end, so a missing patch folder
    // gives no patches rather than an error. Sorting the pairs afterwards orders them by number.
    for (const fs::directory_entry& entry : fs::directory_iterator(root + "/velmor/patch", failed)) {
        std::optional<uint32_t> number = PatchNumberOf(entry.path().filename().string());
        // Patches numbered above `last` are left out, so only those the list reaches are signed; a
        // folder named like a patch is skipped as well.
        if (number && *number <= last && entry.is_regular_file(failed)) patches.emplace_back(*number, entry.path());
    }
    std::sort(patches.begin(), patches.end());
    return patches;
}

// The PatchFileVersion that `list` publishes, read as the tools read it.
std::optional<uint32_t> PublishedLevel(std::string_view list, std::string& error) {
    // ReadPublishedList takes a path, so the list text is put in an anonymous file under the
    // list's own file name and read back from there.
    platform::CAnonymousFile copy;
    if (!copy.Create(kVersionListFile) || !copy.Write(list.data(), list.size())) {
        error = "cannot keep the list in memory to read it";
        return std::nullopt;
    }
    ListKey level = ReadPublishedList(copy.Path()).patchFileVersion;
    // A missing or unreadable PatchFileVersion leaves number empty, which the caller treats as
    // failure with this error.
    if (!level.number) error = "cannot tell which patches the list publishes: " + level.Describe();
    return level.number;
}

}  // namespace

std::string PublishedSignaturePath(const std::string& root) { return root + "/velmor/" + kVersionListSignatureFile; }

bool CReleaseSigner::Prepare(const std::string& root, const SigningRequest& request, std::string& error) {
    m_root = root;
    m_request = request;
    m_key = platform::ReadSecretKeyFile(request.keyPath, error);
    if (!m_key) {
        error = request.keyPath + ": " + error;
        return false;
    }

    // The Serial published, when it can be told: a list that was signed once and
    // has lost its section (or garbled it) does not start again at 1, which
    // players who accepted a higher one would refuse.
    const std::string listPath = PublishedListPath(root);
    // Starts at 0, so a root with no readable list, or with an unsigned list and no signature
    // beside it, gives Serial 1. Reset means the last Serial cannot be told.
    std::optional<uint64_t> published = 0;
    std::string unknown;
    if (std::optional<std::string> list = platform::ReadWholeFile(listPath)) {
        ReleaseIntegrity old;
        std::string why;
        switch (ReadIntegritySection(*list, old, why)) {
            case IntegrityReading::Read: published = old.serial; break;
            case IntegrityReading::Malformed:
                published.reset();
                unknown = listPath + ": [Integrity] " + why;
                break;
            case IntegrityReading::Absent:
                // No section but a signature file present means the list was signed before, so its
                // Serial counts as unknown rather than 0.
                if (platform::PathExists(PublishedSignaturePath(root))) {
                    published.reset();
                    unknown = listPath + " has no [Integrity] section, but the host is signed (" +
                              PublishedSignaturePath(root) + ")";
                }
                break;
        }
    }
    // Worked cases: published 7 with no --serial gives 8. With --serial, 7 is refused and 12 gives
    // 12. An unknown Serial requires --serial, which is then taken as given.
    if (!published && !request.serial) {
        error = unknown + ": the Serial published last is unknown; sign with velmor sign --serial N, N above it";
        return false;
    }
    if (published && request.serial && *request.serial <= *published) {
        error = "--serial " + std::to_string(*request.serial) + " is not above " + std::to_string(*published) +
                ", the Serial published: launchers that accepted it would refuse the list";
        return false;
    }
    // Reached only without --serial, since any --serial is at most UINT64_MAX and so already
    // refused above; it keeps published + 1 from wrapping to 0.
    if (published && *published == UINT64_MAX) {
        error = listPath + " has the last Serial there is";
        return false;
    }
    m_integrity.serial = request.serial ? *request.serial : *published + 1;
    m_integrity.expires = request.expires;
    // The expiry is compared with the current UTC seconds at signing time.
    if (request.expires && *request.expires <= platform::UtcSeconds()) {
        error = "the expiry " + FormatUtcTime(*request.expires) +
                " has passed: every launcher that verifies would refuse the list";
        return false;
    }
    return true;
}

bool CReleaseSigner::Publish(std::string_view list, std::string& error) {
    // Cleared first so that a failure before the write reports the list as not written.
    m_bListWritten = false;
    std::optional<uint32_t> level = PublishedLevel(list, error);
    if (!level) return false;
    // Rebuilt on each Publish: patches first in number order, then the launchers in the fixed
    // order below.
    m_integrity.files.clear();
    for (const auto& [number, path] : PublishedPatches(m_root, *level)) {
        ListedFile& listed = m_integrity.files.emplace_back();
        if (!HashFile(path, PatchIntegrityName(number), m_request.stop, listed, error)) return false;
    }
    for (const char* launcher : {kNewUpdaterFile, kTestUpdaterFile}) {
        std::string path = m_root + "/velmor/" + launcher;
        // A launcher that is not a regular file under ROOT/velmor is simply left out of the list.
        if (!platform::RegularFileExists(path)) continue;
        ListedFile& listed = m_integrity.files.emplace_back();
        if (!HashFile(path, launcher, m_request.stop, listed, error)) return false;
    }
    // The signature is made over this exact text, [Integrity] section included, and the same text
    // is what gets written, so list and signature agree byte for byte.
    const std::string signedList = WithIntegritySection(list, m_integrity);
    std::optional<std::string> signature = m_key->Sign(signedList);
    if (!signature) {
        error = "cannot sign the list";
        return false;
    }
    // The last point where stopping leaves the host untouched; past it, the list is written.
    if (StopRequested(m_request.stop)) {
        error = kStopped;
        return false;
    }
    const std::string listPath = PublishedListPath(m_root);
    if (!platform::WriteFileAtomically(listPath, signedList)) {
        error = "cannot write " + listPath;
        return false;
    }
    // Set as soon as the list is on disk, so a caller that sees the signature fail knows the host
    // now holds a list its old signature does not match.
    m_bListWritten = true;
    if (!platform::WriteFileAtomically(PublishedSignaturePath(m_root), *signature)) {
        error = "cannot write " + PublishedSignaturePath(m_root) + ": " + listPath +
                " is written but not signed, and launchers that verify refuse it; sign again with velmor sign";
        return false;
    }
    return true;
}

std::string CReleaseSigner::KeyFingerprint() const { return m_key ? m_key->Fingerprint() : std::string(); }
