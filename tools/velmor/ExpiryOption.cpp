/*
 * Turns --expires into absolute UTC seconds. "+DAYS" adds days*86400 to the current UTC time, so
 * "+30" gives now+2592000, and kMaxDays keeps that product well inside int64_t. Every other text,
 * including an empty one, must parse as a UTC time, or the result is a usage error that shows both
 * accepted forms.
 */
#include "tools/velmor/ExpiryOption.h"

#include "engine/records/ReleaseIntegrity.h"
#include "platform/Clock.h"

namespace {

// Ten thousand years is more than any release is meant to last.
constexpr uint64_t kMaxDays = 3650000;

}  // namespace

std::optional<int64_t> ExpiryOption(const CCommandLine& line) {
    if (!line.Has("--expires")) return std::nullopt;
    std::string text = line.Text("--expires");
    if (!text.empty() && text[0] == '+') {
        uint64_t days = ParseNumber("--expires +DAYS", text.substr(1), 1, kMaxDays);
        return platform::UtcSeconds() + static_cast<int64_t>(days) * 86400;
    }
    std::optional<int64_t> time = ParseUtcTime(text);
    if (!time) {
        throw CUsageError("--expires: '" + text + "' is neither a UTC time like 2027-01-31T00:00:00Z nor +DAYS");
    }
    return time;
}
