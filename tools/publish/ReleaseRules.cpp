/*
 * Produces the refusals a new patch number meets against the host's document root: it is below the
 * first patch, an archive already exists at that number, or it does not continue the published
 * PatchFileVersion. Each refusal ends with what to pass instead; an empty string or vector means
 * no rule is broken.
 */
#include "tools/publish/ReleaseRules.h"

#include "platform/FileSystem.h"
#include "tools/publish/PublishedList.h"

namespace {

// For example Pass(7) gives "; pass --number 7 (or --force)".
std::string Pass(uint32_t number) { return "; pass --number " + std::to_string(number) + " (or --force)"; }

// The published list's rule: the new number continues it without a gap.
std::string SequenceRefusal(const std::string& root, uint32_t number) {
    const std::string path = PublishedListPath(root);
    // With no list yet, only kFirstPatchNumber (2) continues the sequence.
    if (!platform::RegularFileExists(path)) {
        if (number == kFirstPatchNumber) return {};
        return "there is no " + path + " yet, and a new list starts at patch " + std::to_string(kFirstPatchNumber) +
               Pass(kFirstPatchNumber);
    }
    ListKey published = ReadPublishedList(path).patchFileVersion;
    // With no readable published number no next number can be suggested, so the refusal asks for
    // the list to be mended.
    if (!published.number) return path + ": " + published.Describe() + "; mend the list (or pass --force)";
    uint32_t last = *published.number;
    // UINT32_MAX has no successor; refusing here keeps last + 1 below from wrapping to 0.
    if (last == UINT32_MAX) return path + " publishes patch " + published.text + ", the last number there is";
    // A published 0 or 1 continues at patch 2. With 5 published, next is 6: 6 passes, 5 is the
    // same level, 3 moves back, and 8 leaves patches 6 to 7 missing.
    uint32_t next = last < kBaseInstallationLevel ? kFirstPatchNumber : last + 1;
    if (number == next) return {};
    std::string head = path + " publishes patch " + std::to_string(last) + ": patch " + std::to_string(number);
    if (number == last) {
        return head + " is already the published level, and players at " + std::to_string(last) +
               " would never get a second one" + Pass(next);
    }
    if (number < next) {
        return head + " would move PatchFileVersion back, and players at " + std::to_string(last) +
               " would never get it" + Pass(next);
    }
    std::string gap = number == next + 1 ? "patch " + std::to_string(next)
                                         : "patches " + std::to_string(next) + " to " + std::to_string(number - 1);
    return head + " would leave " + gap + " missing, and every player would stop at the gap" + Pass(next);
}

}  // namespace

std::vector<std::string> FindNumberRefusals(const std::string& root, uint32_t number) {
    std::vector<std::string> refusals;
    // Numbers 0 and 1 are refused on their own; the archive and sequence rules are not checked for
    // them.
    if (number < kFirstPatchNumber) {
        refusals.push_back("--number " + std::to_string(number) + ": a base installation is at level " +
                           std::to_string(kBaseInstallationLevel) + " and asks for patch " +
                           std::to_string(kFirstPatchNumber) + " first, so no player would apply patch " +
                           std::to_string(number) + Pass(kFirstPatchNumber));
        return refusals;
    }
    const std::string archive = PublishedPatchPath(root, number);
    // An existing archive and a sequence refusal can both be reported for one number.
    if (platform::PathExists(archive)) {
        refusals.push_back(archive +
                           " exists: players who applied it would never get the new one; pass the "
                           "next number (or --force to replace it)");
    }
    if (std::string refusal = SequenceRefusal(root, number); !refusal.empty()) refusals.push_back(refusal);
    return refusals;
}

std::string EmptyPatchRefusal(const std::string& oldFolder, const std::string& newFolder) {
    return oldFolder + " and " + newFolder +
           " hold the same game: the patch would carry nothing; build it from "
           "the folders of two different releases (or pass --force)";
}
