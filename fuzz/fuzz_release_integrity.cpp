// A published list from arbitrary bytes as a launcher that verifies reads it: the
// [Integrity] reader must stay inside the input, and what it reads must come back
// unchanged through the writer. The verification runs over the same bytes with
// their first 64 as the signature, which no key made.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/records/ReleaseIntegrity.h"

namespace {

bool SameIntegrity(const ReleaseIntegrity& a, const ReleaseIntegrity& b) {
    if (a.serial != b.serial || a.expires != b.expires || a.files.size() != b.files.size()) return false;
    for (size_t i = 0; i < a.files.size(); ++i) {
        if (a.files[i].name != b.files[i].name || a.files[i].sha256 != b.files[i].sha256 ||
            a.files[i].size != b.files[i].size) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<platform::CEd25519Key> trusted = [] {
        std::vector<platform::CEd25519Key> keys;
        keys.push_back(*platform::CEd25519Key::Generate()->PublicHalf());
        return keys;
    }();
    std::string_view list(reinterpret_cast<const char*>(data), size);
    ReleaseIntegrity integrity;
    std::string error;
    if (ReadIntegritySection(list, integrity, error) == IntegrityReading::Read) {
        if (integrity.expires) FormatUtcTime(*integrity.expires);
        ReleaseIntegrity again;
        std::string written = WithIntegritySection(list, integrity);
        if (ReadIntegritySection(written, again, error) != IntegrityReading::Read || !SameIntegrity(integrity, again))
            std::abort();
    }
    if (VerifyVersionList(list, list.substr(0, 64), trusted, 0, 0).Accepted()) std::abort();
    return 0;
}
