// `velmor mkinstall`: the base installation that players install, from a game build.
#include <cstdio>

#include "tools/publish/Counted.h"
#include "tools/publish/InstallBuilder.h"
#include "tools/publish/PublishedList.h"
#include "tools/velmor/Command.h"

namespace {

// Maps the options onto an InstallRequest, runs BuildInstallation and reports notes, then either
// the error or a one-line summary of the installation.
int RunMkinstall(const std::vector<std::string>& args) {
    CCommandLine line(args, {{"--from", "BUILD"}, {"--out", "DIR"}, {"--uif", "TEXT"}, {"--key", "NAME.pub"}});
    line.Operands({});
    InstallRequest request;
    request.buildFolder = line.Required("--from");
    request.outFolder = line.Required("--out");
    // When --uif is absent the text is empty; the summary below uses that emptiness to decide
    // whether to mention updater.uif.
    request.uifText = line.Text("--uif");
    // keyPath stays empty unless --key is given; the summary then has no fingerprints to list.
    if (line.Has("--key")) request.keyPath = line.Required("--key");
    // The lambda captures the event by reference and is polled during the build, so Ctrl-C is seen
    // while the build is in progress.
    const platform::CManualResetEvent& stop = StopOnInterrupt();
    request.stop = [&stop] { return stop.IsSet(); };

    InstallResult result = BuildInstallation(request);
    // Notes are printed before the result is checked, so they also appear when the build fails.
    for (const std::string& note : result.notes) std::fprintf(stderr, "velmor mkinstall: %s\n", note.c_str());
    if (!result.ok) {
        std::fprintf(stderr, "velmor mkinstall: %s\n", result.error.c_str());
        return kExitFailed;
    }
    std::string keys;
    // Joins the fingerprints: the first gets a leading space and each later one a ", ". For
    // fingerprints A and B this gives " A, B", which follows "velmor.pub trusting key" in the
    // summary.
    for (const std::string& fingerprint : result.keyFingerprints) keys += (keys.empty() ? " " : ", ") + fingerprint;
    // Optional parts print as empty strings when they are absent. With no --uif and no --key, the
    // line ends right after the pack file count.
    std::printf("%s: base installation at patch level %u: %s, %s%s%s%s\n", request.outFolder.c_str(),
                kBaseInstallationLevel, Counted(result.looseFiles, "loose file").c_str(),
                Counted(result.packFiles, "pack file").c_str(), request.uifText.empty() ? "" : ", updater.uif",
                keys.empty() ? "" : ", velmor.pub trusting key", keys.c_str());
    return kExitDone;
}

// This registers mkinstall and its help text under the command name.
CCommandRegistration registration({
    .name = "mkinstall",
    .summary = "make the base installation players install, from a game build",
    .usage = "velmor mkinstall --from BUILD --out DIR [--uif TEXT] [--key NAME.pub]",
    .help = "Makes DIR (new, or an empty folder) a game folder at patch level 1, the one\n"
            "players install and every patch starts from. BUILD holds two folders:\n\n"
            "  BUILD/loose   the loose files of the game folder, Game.exe among them\n"
            "  BUILD/pack    the files of the game pack, packed into DIR/data.vah and\n"
            "                DIR/data.vaf as velmor mkpack packs them (names in GBK)\n\n"
            "DIR also gets Version.ini ([Version], CheckVersion=2, CurrentVersion=1) and,\n"
            "with --uif, updater.uif built from the velmor uif text TEXT; with --key,\n"
            "velmor.pub with the public keys of NAME.pub (velmor keygen; a secret key is\n"
            "refused), whose signed releases the installation trusts. Loose files keep\n"
            "their times and permissions; their names must be ones GBK can hold. The\n"
            "installation is made beside DIR and put in place when it is complete.\n\n"
            "Exit status: 0 done; 1 refused or failed (nothing was written); 2 a usage\n"
            "error; 130 stopped by Ctrl-C (nothing was written).\n",
    .run = &RunMkinstall,
});

}  // namespace
