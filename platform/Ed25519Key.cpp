#include "platform/Ed25519Key.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <array>
#include <cstdint>
#include <memory>

#include "platform/Sha256.h"

namespace platform {
namespace {

constexpr size_t kPublicKeySize = 32;

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using BioPointer = std::unique_ptr<BIO, BioFree>;

struct MdContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using MdContextPointer = std::unique_ptr<EVP_MD_CTX, MdContextFree>;

struct OpenSslFree {
    void operator()(void* memory) const { OPENSSL_free(memory); }
};

// The text a BIO in memory holds after a PEM writer filled it.
std::string TextOf(BIO* bio) {
    char* data = nullptr;
    long length = BIO_get_mem_data(bio, &data);
    return length > 0 ? std::string(data, static_cast<size_t>(length)) : std::string();
}

// Decodes one PEM block's DER bytes into a key; null when it is no Ed25519 key.
EVP_PKEY* DecodeBlock(const std::string& name, const unsigned char* der, long length, bool& secret,
                      std::string& error) {
    const unsigned char* cursor = der;
    EVP_PKEY* key = nullptr;
    secret = name == "PRIVATE KEY";
    if (secret) {
        key = d2i_AutoPrivateKey(nullptr, &cursor, length);
    } else if (name == "PUBLIC KEY") {
        key = d2i_PUBKEY(nullptr, &cursor, length);
    } else if (name == "ENCRYPTED PRIVATE KEY") {
        error = "the secret key is encrypted with a passphrase, which velmor does not ask for";
        return nullptr;
    } else {
        error = "a '" + name + "' block is no key velmor uses (PRIVATE KEY or PUBLIC KEY)";
        return nullptr;
    }
    if (!key) {
        error = "a '" + name + "' block cannot be decoded";
    } else if (EVP_PKEY_get_base_id(key) != EVP_PKEY_ED25519) {
        error = "a '" + name + "' block holds a key of another kind than Ed25519";
        EVP_PKEY_free(key);
        key = nullptr;
    }
    return key;
}

}  // namespace

CEd25519Key::~CEd25519Key() { EVP_PKEY_free(m_pKey); }

CEd25519Key::CEd25519Key(CEd25519Key&& other) noexcept : m_pKey(other.m_pKey), m_bSecret(other.m_bSecret) {
    other.m_pKey = nullptr;
}

CEd25519Key& CEd25519Key::operator=(CEd25519Key&& other) noexcept {
    if (this != &other) {
        EVP_PKEY_free(m_pKey);
        m_pKey = other.m_pKey;
        m_bSecret = other.m_bSecret;
        other.m_pKey = nullptr;
    }
    return *this;
}

std::optional<CEd25519Key> CEd25519Key::Generate() {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (!key) return std::nullopt;
    return CEd25519Key(key, true);
}

std::string CEd25519Key::SecretPem() const {
    BioPointer bio(BIO_new(BIO_s_mem()));
    if (!m_bSecret || !bio || PEM_write_bio_PrivateKey(bio.get(), m_pKey, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        return {};
    }
    return TextOf(bio.get());
}

std::string CEd25519Key::PublicPem() const {
    BioPointer bio(BIO_new(BIO_s_mem()));
    if (!m_pKey || !bio || PEM_write_bio_PUBKEY(bio.get(), m_pKey) != 1) return {};
    return TextOf(bio.get());
}

std::optional<CEd25519Key> CEd25519Key::PublicHalf() const {
    std::array<unsigned char, kPublicKeySize> raw{};
    size_t length = raw.size();
    if (!m_pKey || EVP_PKEY_get_raw_public_key(m_pKey, raw.data(), &length) != 1) return std::nullopt;
    EVP_PKEY* key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw.data(), length);
    if (!key) return std::nullopt;
    return CEd25519Key(key, false);
}

std::string CEd25519Key::Fingerprint() const {
    std::array<unsigned char, kPublicKeySize> raw{};
    size_t length = raw.size();
    if (!m_pKey || EVP_PKEY_get_raw_public_key(m_pKey, raw.data(), &length) != 1) return {};
    std::optional<Sha256Digest> digest = Sha256Of(std::string_view(reinterpret_cast<const char*>(raw.data()), length));
    return digest ? Sha256Hex(*digest).substr(0, 16) : std::string();
}

std::optional<std::string> CEd25519Key::Sign(std::string_view message) const {
    MdContextPointer context(EVP_MD_CTX_new());
    std::string signature(kEd25519SignatureSize, '\0');
    size_t length = signature.size();
    if (!m_bSecret || !context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_pKey) != 1 ||
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1 ||
        length != kEd25519SignatureSize) {
        return std::nullopt;
    }
    return signature;
}

bool CEd25519Key::Verify(std::string_view message, std::string_view signature) const {
    MdContextPointer context(EVP_MD_CTX_new());
    bool valid =
        m_pKey && context && signature.size() == kEd25519SignatureSize &&
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, m_pKey) == 1 &&
        EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                         reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
    ERR_clear_error();
    return valid;
}

bool ReadPemKeys(std::string_view pem, std::vector<CEd25519Key>& keys, std::string& error) {
    keys.clear();
    BioPointer bio(pem.size() <= INT32_MAX ? BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())) : nullptr);
    if (!bio) {
        error = "cannot read the key text";
        return false;
    }
    // The generic block reader never asks for a passphrase: an encrypted key is
    // refused by its block name instead of prompting on the terminal.
    for (;;) {
        char* rawName = nullptr;
        char* rawHeader = nullptr;
        unsigned char* rawData = nullptr;
        long length = 0;
        if (PEM_read_bio(bio.get(), &rawName, &rawHeader, &rawData, &length) != 1) break;
        std::unique_ptr<char, OpenSslFree> name(rawName), header(rawHeader);
        std::unique_ptr<unsigned char, OpenSslFree> data(rawData);
        bool secret = false;
        EVP_PKEY* key = DecodeBlock(name.get(), data.get(), length, secret, error);
        if (!key) {
            keys.clear();
            ERR_clear_error();
            return false;
        }
        keys.push_back(CEd25519Key(key, secret));
    }
    ERR_clear_error();
    if (keys.empty()) error = "no key in PEM form (-----BEGIN PUBLIC KEY----- or PRIVATE KEY)";
    return !keys.empty();
}

}  // namespace platform
