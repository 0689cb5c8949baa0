#pragma once
// Makes a base installation, the game folder players install at patch level 1,
// from a game build: BUILD/loose holds the loose files of the game folder
// (Game.exe among them), BUILD/pack the files of the game pack.
#include <cstddef>
#include <string>
#include <vector>

#include "tools/publish/StopTest.h"

struct InstallRequest {
    std::string buildFolder;
    std::string outFolder;  // made new; an empty folder is taken too
    std::string uifText;    // a `velmor uif` text for updater.uif, when given
    std::string keyPath;    // public keys for velmor.pub, when given
    StopTest stop;
};

struct InstallResult {
    bool ok = false;
    bool stopped = false;
    std::string error;
    std::vector<std::string> notes;
    size_t looseFiles = 0;
    size_t packFiles = 0;
    std::vector<std::string> keyFingerprints;  // of the keys in velmor.pub
};

// The installation is made beside `outFolder` and renamed into place once it is
// complete, so that it is there whole or not at all.
InstallResult BuildInstallation(const InstallRequest& request);
