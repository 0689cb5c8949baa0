// `velmor mkpatch`: publishes the difference between two installations as the next patch.
#include <cstdio>

#include "tools/publish/Counted.h"
#include "tools/publish/PatchBuilder.h"
#include "tools/velmor/Command.h"
#include "tools/velmor/ExpiryOption.h"

namespace {

// Fills a PatchBuildRequest from the options, runs BuildPatch, prints warnings and refusals, then
// the failure or a summary line. The signing Serial is added when the patch was signed.
int RunMkpatch(const std::vector<std::string>& args) {
    // --force is a flag: a nullptr value name means it takes no argument.
    CCommandLine line(args, {{"--old", "DIR"},
                             {"--new", "DIR"},
                             {"--number", "N"},
                             {"--out", "ROOT"},
                             {"--force", nullptr},
                             {"--sign", "NAME.key"},
                             {"--expires", kExpiresValue}});
    line.Operands({});
    PatchBuildRequest request;
    request.oldFolder = line.Required("--old");
    request.newFolder = line.Required("--new");
    request.outRoot = line.Required("--out");
    // The return value is discarded; the call only makes --number mandatory, so Number's default
    // of 0 is never used. The lower bound of 1 excludes only 0, and the help's rule that N must be
    // at least 2 is not checked here.
    line.Required("--number");
    request.number = static_cast<uint32_t>(line.Number("--number", 1, UINT32_MAX, 0));
    request.force = line.Has("--force");
    // An empty signingKey means an unsigned patch; the --expires check and the Serial line below
    // both test this emptiness.
    if (line.Has("--sign")) request.signingKey = line.Required("--sign");
    request.expires = ExpiryOption(line);
    // An expiry only goes into a signed list, so --expires without --sign is a usage error. It is
    // raised before anything is built.
    if (request.expires && request.signingKey.empty()) throw CUsageError("--expires needs --sign NAME.key");
    const platform::CManualResetEvent& stop = StopOnInterrupt();
    request.stop = [&stop] { return stop.IsSet(); };

    PatchBuildResult result = BuildPatch(request);
    // Warnings and refusals are printed before ok is checked, because a refused build can have
    // them with an empty error.
    for (const std::string& warning : result.warnings) std::fprintf(stderr, "warning: %s\n", warning.c_str());
    for (const std::string& refusal : result.refusals) {
        std::fprintf(stderr, "velmor mkpatch: refused: %s\n", refusal.c_str());
    }
    if (!result.ok) {
        // A failure that only has refusals has no separate error text, so the error line is
        // printed only when it is non-empty.
        if (!result.error.empty()) std::fprintf(stderr, "velmor mkpatch: %s\n", result.error.c_str());
        return kExitFailed;
    }
    // Loose files arrive as a list and are counted by size(), while pack and deleted counts arrive
    // as numbers.
    std::printf("%s: %s, %s, %s deleted\n", result.archivePath.c_str(),
                Counted(result.looseFiles.size(), "loose file").c_str(), Counted(result.packFiles, "pack file").c_str(),
                Counted(result.deletedPackFiles, "pack file").c_str());
    // result.serial is reported only for signed patches, since an unsigned build gives no Serial.
    if (!request.signingKey.empty())
        std::printf("signed the list with Serial %llu\n", static_cast<unsigned long long>(result.serial));
    return kExitDone;
}

// This registers mkpatch and its help text under the command name.
CCommandRegistration registration({
    .name = "mkpatch",
    .summary = "build the next patch from an old and a new game folder",
    .usage = "velmor mkpatch --old DIR --new DIR --number N --out ROOT [--sign NAME.key [--expires TIME|+DAYS]] "
             "[--force]",
    .help = "Compares two game folders (the installation before and after the patch) and\n"
            "writes ROOT/velmor/patch/pvNNNN.patch for the patch host whose document root\n"
            "is ROOT: the loose files that are new or changed, an update pack\n"
            "(update.vah/update.vaf) with the pack entries that are new or changed, and a\n"
            "delete.lst for the pack entries that are gone. Then ROOT/velmor/UpdateVersion.ini\n"
            "publishes patch N (a new list gets CheckVersion 2 and UpdaterVersion 9).\n"
            "Version.ini, updater.uif, velmor.pub, the launcher and the side files of\n"
            "interrupted downloads (pvNNNN.patch.resume) are never put into a patch.\n\n"
            "With --sign NAME.key the list is published signed, as velmor sign signs it:\n"
            "[Integrity] lists every patch and launcher file with its SHA-256 and size\n"
            "under the next Serial (and --expires), then UpdateVersion.ini.sig is written.\n\n"
            "Refused unless --force, with nothing written: N below 2 (a base installation\n"
            "is at level 1); an archive of number N exists already; N is not exactly one\n"
            "above the published PatchFileVersion (2 for a new list); the two folders hold\n"
            "the same game; the host is signed (UpdateVersion.ini.sig) and --sign is not\n"
            "given. Each refusal names the rule and what to pass.\n\n"
            "Exit status: 0 published; 1 refused or failed (nothing was published); 2 a\n"
            "usage error; 130 stopped by Ctrl-C (nothing was published).\n",
    .run = &RunMkpatch,
});

}  // namespace
