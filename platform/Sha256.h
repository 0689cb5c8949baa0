#pragma once
// SHA-256 of bytes that arrive in pieces (a download as it comes, a file read in
// chunks), by libcrypto: no pass over the bytes of its own.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace platform {

using Sha256Digest = std::array<uint8_t, 32>;

class CSha256 {
public:
    CSha256();
    ~CSha256();
    CSha256(const CSha256&) = delete;
    CSha256& operator=(const CSha256&) = delete;

    void Update(const void* bytes, size_t count);
    void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
    // The digest of everything given since the start (or the last Finish), after
    // which the hasher starts anew. Nothing when libcrypto failed on the way
    // (out of memory): such a digest matches nothing.
    std::optional<Sha256Digest> Finish();

private:
    void Start();

    evp_md_ctx_st* m_pContext = nullptr;
    bool m_bFailed = false;
};

std::optional<Sha256Digest> Sha256Of(std::string_view bytes);

// Lower-case hexadecimal, 64 digits.
std::string Sha256Hex(const Sha256Digest& digest);
// 64 hexadecimal digits of either case, or nothing.
std::optional<Sha256Digest> ParseSha256Hex(std::string_view text);

}  // namespace platform
