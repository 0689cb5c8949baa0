/*
 * Holds the shared fields; SetSharedText keeps a value's first kSharedTextMax bytes, so 1500 bytes
 * become 1023.
 */
#include "engine/worker/SharedState.h"

std::string CurrentPatchHost;
std::string CurrentGameAddress;
bool HasUifMagic = false;
std::string WorkingFolder;

void SetSharedText(std::string& field, const std::string& value) { field = value.substr(0, kSharedTextMax); }
