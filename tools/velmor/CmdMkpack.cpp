// `velmor mkpack`: packs a folder of game files into a game folder's data.vah/data.vaf.
#include <cstdio>

#include "tools/publish/PackWriter.h"
#include "tools/velmor/Command.h"

namespace {

// Packs the --from tree into the game folder through WritePackFromFolder, then reports the error
// or the notes and the file count.
int RunMkpack(const std::vector<std::string>& args) {
    CCommandLine line(args, {{"--from", "DIR"}, {"--folder", "GAMEDIR"}, {"--stamp", "N"}});
    line.Operands({});
    const std::string from = line.Required("--from");
    // Without --folder the pack is written into the current folder ".".
    const std::string folder = line.Text("--folder", ".");
    // The range 0 to UINT32_MAX, with default 0, keeps the parsed value inside uint32_t, so the
    // cast does not change it.
    uint32_t stamp = static_cast<uint32_t>(line.Number("--stamp", 0, UINT32_MAX, 0));
    const platform::CManualResetEvent& stop = StopOnInterrupt();
    // The stop callback captures the interrupt event by reference so the writer can poll it while
    // packing.
    PackWriteResult result = WritePackFromFolder(from, folder, stamp, [&stop] { return stop.IsSet(); });
    // Notes go to standard output here and only on success, unlike mkinstall, which writes its
    // notes to standard error in every case.
    if (!result.ok) {
        std::fprintf(stderr, "velmor mkpack: %s\n", result.error.c_str());
        return kExitFailed;
    }
    for (const std::string& note : result.notes) std::printf("velmor mkpack: %s\n", note.c_str());
    // The count comes from the writer's result; the path shown is the --folder value as given, for
    // example "./data.vah" by default.
    std::printf("%s/data.vah: %zu files\n", folder.c_str(), result.files);
    return kExitDone;
}

// This registers mkpack and its help text under the command name.
CCommandRegistration registration({
    .name = "mkpack",
    .summary = "pack a folder of game files into data.vah/data.vaf",
    .usage = "velmor mkpack --from DIR [--folder GAMEDIR] [--stamp N]",
    .help = "Writes GAMEDIR/data.vah and GAMEDIR/data.vaf (default: the current folder)\n"
            "holding every file below DIR under its relative path, for a new\n"
            "installation. Existing pack files are replaced once the new ones are\n"
            "complete. Names are stored in GBK, the game's code page; a name that GBK\n"
            "cannot hold is refused. A symbolic link to a file inside DIR is packed as\n"
            "that file; other links are refused. N (0 to 4294967295, default 0) is the\n"
            "pack's Stamp.\n\n"
            "Exit status: 0 done; 1 refused or failed (nothing was written); 2 a usage\n"
            "error; 130 stopped by Ctrl-C (nothing was written).\n",
    .run = &RunMkpack,
});

}  // namespace
