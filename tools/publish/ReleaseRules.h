#pragma once
// The rules a new patch keeps so that every player can apply it. Each broken
// rule is one refusal that names the rule and what to pass instead; the
// publisher's --force skips them.
#include <cstdint>
#include <string>
#include <vector>

// What the number alone can break, against the host's document root `root`: it
// is below the first patch a base installation asks for, an archive of it is
// published already, or it is not exactly one above the published
// PatchFileVersion (the first patch for a new list).
std::vector<std::string> FindNumberRefusals(const std::string& root, uint32_t number);

// The refusal of a patch that would carry nothing.
std::string EmptyPatchRefusal(const std::string& oldFolder, const std::string& newFolder);
