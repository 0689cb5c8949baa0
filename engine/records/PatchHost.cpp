/*
 * Builds the fixed /velmor/ paths of a patch host through CPatchHost::Url, so each URL is empty
 * for an invalid host.
 */
#include "engine/records/PatchHost.h"

#include <cstdio>

std::string VersionListUrl(const CPatchHost& host) { return host.Url("/velmor/UpdateVersion.ini"); }

std::string VersionListSignatureUrl(const CPatchHost& host) { return host.Url("/velmor/UpdateVersion.ini.sig"); }

std::string PatchUrl(const CPatchHost& host, uint32_t patchNumber) {
    return host.Url("/velmor/patch/" + PatchFileName(patchNumber));
}

std::string PatchFileName(uint32_t patchNumber) {
    char name[32];
    // Patch 7 gives pv0007.patch and 12345 gives pv12345.patch; 32 bytes hold any uint32_t.
    std::snprintf(name, sizeof name, "pv%.4u.patch", patchNumber);
    return name;
}

std::string UpdaterUrl(const CPatchHost& host, bool testChannel) {
    return host.Url(testChannel ? "/velmor/test_updater.exe" : "/velmor/new_updater.exe");
}
