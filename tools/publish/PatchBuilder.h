#pragma once
// Builds one numbered patch for the patch host from two installations: the loose
// files that are new or changed, an update pack with the pack entries that are new
// or changed, and delete.lst for the pack entries that are gone.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/publish/StopTest.h"

struct PatchBuildResult {
    bool ok = false;
    bool stopped = false;
    std::vector<std::string> refusals;  // the release rules the patch would break
    std::string error;
    std::string archivePath;
    std::vector<std::string> looseFiles;  // relative paths with '/'
    size_t packFiles = 0;                 // entries of the update pack
    size_t deletedPackFiles = 0;          // lines of delete.lst
    std::vector<std::string> warnings;
    uint64_t serial = 0;  // of the signed list, when signed
};

struct PatchBuildRequest {
    std::string oldFolder;
    std::string newFolder;
    uint32_t number = 0;
    std::string outRoot;             // the patch host's document root
    bool force = false;              // publish even what the release rules refuse
    std::string signingKey;          // NAME.key: sign the list (see ReleaseSigner.h)
    std::optional<int64_t> expires;  // of the signed list
    StopTest stop;
};

// Loose files that a patch never carries: the launcher keeps them itself.
bool IsLauncherOwnedFile(const std::string& relativePath);

// Builds the patch, puts its archive in place and publishes its number in
// ROOT/velmor/UpdateVersion.ini. Nothing of the host is changed when a rule
// refuses the patch (unless forced), an error occurs or `stop` asks to stop.
PatchBuildResult BuildPatch(const PatchBuildRequest& request);
