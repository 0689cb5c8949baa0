#pragma once
// What a player's launcher does with a downloaded patch, done without writing
// anything: the archive read completely with the launcher's reader, the update
// pack it carries read as the merge reads it, its delete.lst judged line by line.
#include <string>

#include "tools/publish/HostFindings.h"

// Reports each problem against `what` (FAIL, or note for what does no harm) and
// returns false when a player's update would fail; `summary` then or else says
// what was read ("3 files, update pack of 2 files, delete.lst of 1 path").
bool CheckPatchContent(const std::string& archivePath, const std::string& what, CHostFindings& findings,
                       std::string& summary);
