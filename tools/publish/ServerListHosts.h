#pragma once
// The patch hosts of a server list that players' launchers cannot ask: what
// host-check fails, and what `velmor uif build` and `mkinstall --uif` warn of.
#include <string>
#include <vector>

#include "launcher/core/UifFile.h"

// One text for each server whose patch host is no host, naming the server and why.
std::vector<std::string> BadPatchHosts(const UifContent& content);
