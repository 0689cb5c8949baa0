#pragma once
// The invariant of a sound game pack: every live file and every rest space region
// lies inside data.vaf and no two of them share a byte.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "pack/PackUpdater.h"

// Every file of the tree with its path from the root ('\' between components),
// depth first, a folder's files before its subfolders.
void ForEachPackFile(const PackFolder& root,
                     const std::function<void(const std::string&, const PackFileEntry&)>& visit);

size_t CountPackFiles(const PackFolder& root);

// The first conflict, described for a person, or nothing when the pack is sound.
std::optional<std::string> FindPackConflict(const CPackUpdater& pack, uint64_t dataFileSize);

// A FileCount that differs from the files of the tree, described. The merge adds
// an update pack's count to the game pack's, so a wrong count carries over.
std::optional<std::string> FindFileCountProblem(const PackFolder& root, uint32_t fileCount, const char* header);

// What would fail a merge of the update pack loaded into `pack` (LoadUpdateHeader)
// whose update.vaf holds `dataFileSize` bytes: a wrong FileCount, or a file whose
// bytes do not lie inside update.vaf.
std::optional<std::string> FindUpdatePackProblem(const CPackUpdater& pack, uint64_t dataFileSize);
