/*
 * Reads and writes the PEM key files of release signing. ReadKeys is the shared reader: it accepts
 * only a regular file, bounds its size and wipes the text after parsing. ReadPublicKeyFile and
 * ReadSecretKeyFile then check which kind of key came back. WriteKeyPair refuses existing files,
 * writes the secret file and then the public one through CreateExclusive, and removes what it
 * wrote when a later step fails.
 */
#include "platform/KeyFiles.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/File.h"
#include "platform/FileSystem.h"

namespace platform {
namespace {

// A key file is a few hundred bytes; anything far larger is not one.
constexpr uint64_t kKeyFileLimit = 1 << 16;

// Creates `path` (never an existing file, never through a link), writes all of
// `content` and flushes it.
bool CreateExclusive(const std::string& path, const std::string& content, mode_t mode, std::string& error) {
    CFile file;
    if (!file.Open(path, CFile::Mode::CreateNew, mode)) {
        error = path + ": " + std::strerror(file.LastError());
        return false;
    }
    // fchmod sets the exact mode, since the mode given when creating is narrowed by the process's
    // creation mask. Sync puts the content on disk before the file counts as written.
    bool ok = file.Write(content.data(), content.size()) && fchmod(file.Descriptor(), mode) == 0 && file.Sync();
    // When CFile kept no error, the errno of fchmod is reported instead.
    if (!ok) error = path + ": " + std::strerror(file.LastError() ? file.LastError() : errno);
    // Close runs even after a failure, and a failed close also fails the whole call.
    ok = file.Close() && ok;
    // A partly written file is removed, so no half key file stays behind.
    if (!ok) RemoveFile(path);
    return ok;
}

// Every key of the file.
bool ReadKeys(const std::string& path, std::vector<CEd25519Key>& keys, std::string& error) {
    // Asking for one byte past the limit tells an oversized file apart from one exactly at the
    // limit: 65537 bytes read means larger than 65536.
    std::optional<std::string> text = RegularFileExists(path) ? ReadWholeFile(path, kKeyFileLimit + 1) : std::nullopt;
    if (!text) {
        error = "cannot be read";
        return false;
    }
    if (text->size() > kKeyFileLimit) {
        error = "is no key file (larger than " + std::to_string(kKeyFileLimit) + " bytes)";
        return false;
    }
    bool ok = ReadPemKeys(*text, keys, error);
    // The text may hold secret key material, so it is wiped whether parsing succeeded or not.
    OPENSSL_cleanse(text->data(), text->size());
    return ok;
}

}  // namespace

bool ReadPublicKeyFile(const std::string& path, std::vector<CEd25519Key>& keys, std::string& error) {
    if (!ReadKeys(path, keys, error)) return false;
    for (const CEd25519Key& key : keys) {
        if (!key.HasSecret()) continue;
        // All keys are dropped, so the caller is left holding no secret at all.
        keys.clear();
        error = std::string("holds a secret key, which must stay with the publisher: give the public key (NAME") +
                kPublicKeySuffix + ")";
        return false;
    }
    return true;
}

std::optional<CEd25519Key> ReadSecretKeyFile(const std::string& path, std::string& error) {
    std::vector<CEd25519Key> keys;
    if (!ReadKeys(path, keys, error)) return std::nullopt;
    if (keys.size() == 1 && keys[0].HasSecret()) return std::move(keys[0]);
    error = std::string(keys.size() == 1 ? "holds a public key" : "holds more than one key") +
            ": signing takes the secret key of a pair (NAME" + kSecretKeySuffix + ")";
    return std::nullopt;
}

bool WriteKeyPair(const std::string& base, const CEd25519Key& key, std::string& error) {
    const std::string secretPath = base + kSecretKeySuffix;
    const std::string publicPath = base + kPublicKeySuffix;
    // Both names are checked before anything is written, so an existing public file alone already
    // stops the pair.
    for (const std::string& path : {secretPath, publicPath}) {
        if (PathExists(path)) {
            error = path + " exists: a key pair is never written over (give another NAME)";
            return false;
        }
    }
    std::string secret = key.SecretPem();
    std::string pub = key.PublicPem();
    if (secret.empty() || pub.empty()) {
        error = "cannot encode the key";
        return false;
    }
    bool ok = CreateExclusive(secretPath, secret, 0600, error);
    // The secret's PEM text is wiped whether or not its file was written.
    OPENSSL_cleanse(secret.data(), secret.size());
    if (ok && !CreateExclusive(publicPath, pub, 0644, error)) {
        // When the public file fails, the secret file is removed too, so neither is left.
        RemoveFile(secretPath);
        ok = false;
    }
    // The new entries are flushed from the folder, which both files share since they come from one
    // base.
    if (ok) SyncFolder(ParentFolder(ToNativePath(secretPath)));
    return ok;
}

}  // namespace platform
