#pragma once
// The URLs and local names of what a patch host serves.
#include <cstdint>
#include <string>

#include "engine/PatchHost.h"

std::string VersionListUrl(const CPatchHost& host);
std::string PatchUrl(const CPatchHost& host, uint32_t patchNumber);
// "pv%.4u.patch": at least four digits, zero-filled.
std::string PatchFileName(uint32_t patchNumber);
std::string UpdaterUrl(const CPatchHost& host, bool testChannel);
// The detached signature of the published list, beside it.
std::string VersionListSignatureUrl(const CPatchHost& host);

constexpr const char* kVersionListFile = "UpdateVersion.ini";
constexpr const char* kTestChannelFile = "UpdateVersion-qrx-.ini";
constexpr const char* kVersionListSignatureFile = "UpdateVersion.ini.sig";
constexpr const char* kNewUpdaterFile = "new_updater.exe";
constexpr const char* kTestUpdaterFile = "test_updater.exe";
