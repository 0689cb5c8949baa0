// `velmor host-check`: proves a patch host by doing what players' launchers will do.
#include "engine/PatchHost.h"
#include "platform/KeyFiles.h"
#include "tools/publish/HostCheck.h"
#include "tools/velmor/Command.h"

namespace {

// Turns the command line into HostCheckOptions and returns the exit status of the RunHostCheck
// overload that takes them. Usage problems throw CUsageError: a HOST that is not valid (with the
// host's own explanation), a --key file that cannot be read, or --serial when no key was loaded.
// --from is bounded to 1..UINT32_MAX and defaults to kFirstPatchNumber. --serial defaults to 0,
// which sets no floor on the Serial. The HTTP settings come from the program's run defaults.
int RunHostCheck(const std::vector<std::string>& args) {
    CCommandLine line(args, {{"--from", "N"}, {"--uif", "FILE"}, {"--key", "NAME.pub"}, {"--serial", "N"}});
    HostCheckOptions options;
    // Exactly one operand, HOST, is taken and parsed here.
    options.host = CPatchHost(line.Operands({"HOST"})[0]);
    if (!options.host.IsValid()) throw CUsageError(options.host.Problem());
    options.firstPatch = static_cast<uint32_t>(line.Number("--from", 1, UINT32_MAX, kFirstPatchNumber));
    options.uifPath = line.Text("--uif");
    options.http = ProgramRunDefaults().Http;
    if (line.Has("--key")) {
        std::string keyPath = line.Required("--key"), error;
        // Keys are read into options.trustedKeys, and a failure carries the reader's error text
        // into the usage error.
        if (!platform::ReadPublicKeyFile(keyPath, options.trustedKeys, error)) {
            throw CUsageError("--key " + keyPath + ": " + error);
        }
    }
    // The check follows the key read, so --serial is also refused when the key file was read but
    // yielded no keys.
    if (line.Has("--serial") && options.trustedKeys.empty()) throw CUsageError("--serial needs --key NAME.pub");
    options.acceptedSerial = line.Number("--serial", 0, UINT64_MAX, 0);
    // Passing HostCheckOptions selects the other RunHostCheck overload, not this function.
    return RunHostCheck(std::move(options));
}

CCommandRegistration registration({
    .name = "host-check",
    .summary = "prove a patch host by doing what players' launchers will do",
    .usage = "velmor host-check [--from N] [--uif FILE] [--key NAME.pub [--serial N]] HOST",
    .help = "Does with the patch host HOST (NAME or NAME:PORT, as updater.uif gives it;\n"
            "https://NAME[:PORT] for a host served over TLS) what players' launchers will\n"
            "do, writing nothing to disk, and prints one line per finding: ok, note\n"
            "(players are not hurt) or FAIL (players would fail), then a summary line.\n\n"
            "  - http://HOST/velmor/UpdateVersion.ini: CheckVersion, UpdaterVersion and\n"
            "    PatchFileVersion in section [Version], each a plain number from 0 to\n"
            "    4294967295 (CheckVersion 2 publishes patching);\n"
            "  - every patch http://HOST/velmor/patch/pvNNNN.patch from 2 (a base\n"
            "    installation is at level 1; --from N starts at N) to PatchFileVersion,\n"
            "    none missing: read completely with the launcher's archive reader, every\n"
            "    CRC-32 checked, the update pack it carries read as the merge reads it,\n"
            "    and its delete.lst judged line by line;\n"
            "  - when UpdaterVersion is above 9, new_updater.exe as a Windows executable\n"
            "    (test_updater.exe is only noted);\n"
            "  - with --uif FILE, the players' updater.uif: every patch host a host name,\n"
            "    and the news pages (links 0 and 1) sent with a charset when they are HTML;\n"
            "  - with --key NAME.pub (the players' velmor.pub), the signed release:\n"
            "    UpdateVersion.ini.sig verifies over the list with one of its keys, the\n"
            "    list's [Integrity] is sound, its Serial is not below N of --serial N\n"
            "    (the Serial players accepted last), it has not expired (an expiry within\n"
            "    14 days is noted), and every patch and launcher above has the SHA-256\n"
            "    and size the list gives it.\n\n"
            "Every answer the launcher takes as a file must have a 2xx status, the\n"
            "file's own bytes (no Content-Encoding) and a non-zero Content-Length equal\n"
            "to the length of its body; a FAIL names the cause (the status, the\n"
            "encoding, a chunked or length-less answer) and a redirect's target.\n\n"
            "Exit status: 0 no FAIL; 1 a FAIL; 2 a usage error (a HOST that is no host,\n"
            "a URL with a path among them); 130 stopped by Ctrl-C.\n",
    .run = &RunHostCheck,
});

}  // namespace
