// The version records as a run meets them: a local Version.ini, a downloaded
// UpdateVersion.ini and a test-channel file, all from the input (parts split at
// the first two "\0\0"), plus the Content-Length and patch host readings of the
// whole input: a host taken as valid never brings a path, a user or a byte that
// could end a request line into the URLs built from it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/records/PatchHost.h"
#include "engine/records/VersionRecords.h"
#include "engine/transfer/AnswerHead.h"
#include "fuzz/ScratchFolder.h"
#include "platform/FileSystem.h"

namespace {

std::string GameFolder() {
    static const CScratchFolder folder("velmor-fuzz-records");
    return folder.Path().string();
}

void Place(const CVersionRecords& records, const char* name, std::string_view content, bool present) {
    if (present) {
        if (!platform::WriteFileAtomically(records.File(name), content)) std::abort();
    } else {
        platform::RemoveFile(records.File(name));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    ParseContentLength(input);
    if (CPatchHost host(input); host.IsValid()) {
        if (host.Authority().find_first_of(std::string_view("/?#@ \r\n\t\0", 9)) != std::string::npos) std::abort();
        if (VersionListUrl(host) !=
            (host.UsesTls() ? "https://" : "http://") + host.Authority() + "/velmor/UpdateVersion.ini")
            std::abort();
    } else if (host.Problem().empty() || !VersionListUrl(host).empty()) {
        std::abort();
    }

    size_t first = input.find(std::string_view("\0\0", 2));
    size_t second = first == std::string_view::npos ? first : input.find(std::string_view("\0\0", 2), first + 2);
    std::string_view local = input.substr(0, first);
    std::string_view published =
        first == std::string_view::npos ? std::string_view() : input.substr(first + 2, second - first - 2);
    std::string_view channel = second == std::string_view::npos ? std::string_view() : input.substr(second + 2);
    CVersionRecords records(GameFolder());
    Place(records, kLocalRecordFile, local, true);
    Place(records, kVersionListFile, published, first != std::string_view::npos);
    Place(records, kTestChannelFile, channel, second != std::string_view::npos);

    if (records.HasValidLocalRecord()) {
        records.ReadLocalVersion();
        if (records.ReadVersionList() && records.BaseVersion() > records.TargetVersion()) std::abort();
    }
    return 0;
}
