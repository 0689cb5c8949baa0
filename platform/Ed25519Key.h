#pragma once
// An Ed25519 key by libcrypto: a secret key signs, a public key verifies. Keys
// travel as PEM text, the form `openssl genpkey -algorithm ed25519` writes for a
// secret key and `openssl pkey -pubout` for a public one, so that operators can
// look at them and use them with the standard tools.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct evp_pkey_st;

namespace platform {

// A signature is the raw 64 bytes, as `openssl pkeyutl -sign -rawin` writes it.
constexpr size_t kEd25519SignatureSize = 64;

class CEd25519Key {
public:
    ~CEd25519Key();
    CEd25519Key(CEd25519Key&& other) noexcept;
    CEd25519Key& operator=(CEd25519Key&& other) noexcept;
    CEd25519Key(const CEd25519Key&) = delete;
    CEd25519Key& operator=(const CEd25519Key&) = delete;

    // A new secret key from the system's random source; nothing when that failed.
    static std::optional<CEd25519Key> Generate();

    bool HasSecret() const { return m_bSecret; }
    // "-----BEGIN PRIVATE KEY-----" (PKCS #8); empty for a public key.
    std::string SecretPem() const;
    // "-----BEGIN PUBLIC KEY-----" (SubjectPublicKeyInfo).
    std::string PublicPem() const;
    // The public half alone, for what must never hold the secret.
    std::optional<CEd25519Key> PublicHalf() const;
    // Names the key in reports: the first 16 hexadecimal digits of the SHA-256
    // of its 32 public bytes.
    std::string Fingerprint() const;

    // The 64-byte signature of `message`; nothing without the secret.
    std::optional<std::string> Sign(std::string_view message) const;
    bool Verify(std::string_view message, std::string_view signature) const;

private:
    CEd25519Key(evp_pkey_st* key, bool secret) : m_pKey(key), m_bSecret(secret) {}
    friend bool ReadPemKeys(std::string_view, std::vector<CEd25519Key>&, std::string&);

    evp_pkey_st* m_pKey = nullptr;
    bool m_bSecret = false;
};

// Every key of a PEM text, in order: each block "PRIVATE KEY" or "PUBLIC KEY"
// of an Ed25519 key (text around the blocks is ignored). False with `error`
// saying why when a block is anything else, or when there is no block at all.
bool ReadPemKeys(std::string_view pem, std::vector<CEd25519Key>& keys, std::string& error);

}  // namespace platform
