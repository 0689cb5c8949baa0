/*
 * Computes SHA-256 through OpenSSL's EVP digest interface. Each CSha256 owns one context: Update
 * feeds it bytes, and Finish produces the digest and restarts the context so it can hash again.
 * Once any step fails, later Updates are skipped and Finish gives nothing until it restarts. The
 * hex helpers turn a digest into lowercase text and parse text in either case.
 */
#include "platform/Sha256.h"

#include <openssl/evp.h>

namespace platform {

CSha256::CSha256() : m_pContext(EVP_MD_CTX_new()) { Start(); }

CSha256::~CSha256() { EVP_MD_CTX_free(m_pContext); }

// A context that EVP_MD_CTX_new could not allocate also marks the hasher as failed.
void CSha256::Start() { m_bFailed = !m_pContext || EVP_DigestInit_ex(m_pContext, EVP_sha256(), nullptr) != 1; }

void CSha256::Update(const void* bytes, size_t count) {
    if (!m_bFailed && count > 0) m_bFailed = EVP_DigestUpdate(m_pContext, bytes, count) != 1;
}

std::optional<Sha256Digest> CSha256::Finish() {
    Sha256Digest digest{};
    unsigned int length = 0;
    bool ok = !m_bFailed && EVP_DigestFinal_ex(m_pContext, digest.data(), &length) == 1 && length == digest.size();
    // Restarts whether or not the digest succeeded, which also clears an earlier failure for the
    // next use.
    Start();
    if (!ok) return std::nullopt;
    return digest;
}

std::optional<Sha256Digest> Sha256Of(std::string_view bytes) {
    CSha256 hasher;
    hasher.Update(bytes);
    return hasher.Finish();
}

std::string Sha256Hex(const Sha256Digest& digest) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    for (uint8_t byte : digest) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

std::optional<Sha256Digest> ParseSha256Hex(std::string_view text) {
    Sha256Digest digest{};
    // A digest is 32 bytes, so exactly 64 hex characters are accepted and any other length is
    // rejected.
    if (text.size() != digest.size() * 2) return std::nullopt;
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < digest.size(); ++i) {
        int high = value(text[2 * i]), low = value(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        digest[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return digest;
}

}  // namespace platform
