/*
 * Fills SRunDefaults from environment variables, and gives SUpdateRun its file paths and
 * length-capped setters.
 */
#include "engine/UpdateRun.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/FileSystem.h"

SRunDefaults RunDefaultsFromEnvironment() {
    SRunDefaults defaults;
    // An unset or empty variable leaves the built-in default.
    if (const char* host = std::getenv("VELMOR_DEFAULT_PATCH_HOST"); host && *host) defaults.DefaultPatchHost = host;
    if (const char* text = std::getenv("VELMOR_HTTP_TIMEOUT_MS"); text && *text) {
        // strtol reads the leading digits only. "abc" gives 0, and any result of 0 or less is
        // refused, which keeps 60000.
        long value = std::strtol(text, nullptr, 10);
        if (value > 0) defaults.Http.ConnectMs = defaults.Http.ReceiveMs = static_cast<uint32_t>(value);
    }
    if (const char* text = std::getenv("VELMOR_RESUME_SAVE_MS"); text && *text) {
        long value = std::strtol(text, nullptr, 10);
        // Zero is allowed here, and values above UINT32_MAX are clamped instead of wrapped.
        if (value >= 0) defaults.Http.ResumeSaveMs = static_cast<uint32_t>(std::min<long>(value, UINT32_MAX));
    }
    if (const char* file = std::getenv("VELMOR_CA_FILE"); file && *file) defaults.Http.CaFile = file;
    return defaults;
}

std::string SUpdateRun::File(std::string_view name) const { return platform::JoinPath(WorkingFolder, name); }

// The text is cut before it is checked, so a longer host is judged by its first 1023 bytes.
void SUpdateRun::SetPatchHost(std::string_view host) { CurrentPatchHost = CPatchHost(host.substr(0, kRunTextMax)); }

void SUpdateRun::SetGameAddress(std::string_view address) { CurrentGameAddress = address.substr(0, kRunTextMax); }
