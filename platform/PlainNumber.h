#pragma once
// Numbers as the project's own files and HTTP heads write them: plain decimal
// digits, no sign, no blanks, no other text; too many digits for the value is
// no number either.
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// A 64-bit value (a Serial, a size).
constexpr std::optional<uint64_t> ParsePlainNumber(std::string_view text) {
    if (text.empty() || text.size() > 20) return std::nullopt;  // UINT64_MAX has 20 digits
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        auto digit = static_cast<uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// A file's size or an offset in it, which the transfer counts in int64_t.
constexpr std::optional<int64_t> ParsePlainSize(std::string_view text) {
    std::optional<uint64_t> value = ParsePlainNumber(text);
    if (!value || *value > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(*value);
}

}  // namespace platform
