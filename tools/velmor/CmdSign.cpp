// `velmor sign`: signs the release a patch host publishes.
#include <cstdio>

#include "platform/FileSystem.h"
#include "tools/publish/Counted.h"
#include "tools/publish/PublishedList.h"
#include "tools/publish/ReleaseSigner.h"
#include "tools/velmor/Command.h"
#include "tools/velmor/ExpiryOption.h"

namespace {

// Reads the published list under ROOT, then has CReleaseSigner prepare the request and publish the
// signed list. It reports the Serial, the file count, the expiry and the key fingerprint.
int RunSign(const std::vector<std::string>& args) {
    CCommandLine line(args,
                      {{"--key", "NAME.key"}, {"--root", "ROOT"}, {"--expires", kExpiresValue}, {"--serial", "N"}});
    line.Operands({});
    SigningRequest request;
    request.keyPath = line.Required("--key");
    const std::string root = line.Required("--root");
    request.expires = ExpiryOption(line);
    // --serial is applied only when given, with a range of 1 to UINT64_MAX; otherwise
    // request.serial keeps its default.
    if (line.Has("--serial")) request.serial = line.Number("--serial", 1, UINT64_MAX, 0);
    const platform::CManualResetEvent& stop = StopOnInterrupt();
    // The lambda captures the interrupt event by reference, so the signer can poll it while it
    // hashes and writes.
    request.stop = [&stop] { return stop.IsSet(); };

    const std::string listPath = PublishedListPath(root);
    // The existence check comes first, so a missing list becomes nullopt and gets the message
    // pointing at mkpatch.
    std::optional<std::string> list =
        platform::RegularFileExists(listPath) ? platform::ReadWholeFile(listPath) : std::nullopt;
    std::string error;
    CReleaseSigner signer;
    if (!list) {
        error = "cannot read " + listPath + ": there is no release to sign (velmor mkpatch publishes one)";
    } else if (signer.Prepare(root, request, error) && signer.Publish(*list, error)) {
        // The summary is taken from what the signer actually published, not from the request. This
        // matters when --serial was omitted.
        const ReleaseIntegrity& signedRelease = signer.Integrity();
        // The expiry is printed in UTC with FormatUtcTime when present, and "no expiry" otherwise.
        std::string expiry = signedRelease.expires ? "expires " + FormatUtcTime(*signedRelease.expires) : "no expiry";
        std::printf("%s: Serial %llu, %s listed, %s; signed by key %s in %s\n", listPath.c_str(),
                    static_cast<unsigned long long>(signedRelease.serial),
                    Counted(signedRelease.files.size(), "file").c_str(), expiry.c_str(),
                    signer.KeyFingerprint().c_str(), PublishedSignaturePath(root).c_str());
        return kExitDone;
    }
    // This is the one failure path for a missing list, a refused Prepare or a failed Publish.
    std::fprintf(stderr, "velmor sign: %s\n", error.c_str());
    return kExitFailed;
}

// This registers sign and its help text under the command name.
CCommandRegistration registration({
    .name = "sign",
    .summary = "sign the release a patch host publishes",
    .usage = "velmor sign --key NAME.key --root ROOT [--expires TIME|+DAYS] [--serial N]",
    .help = "Signs the release of the patch host whose document root is ROOT, so that\n"
            "launchers holding the public key (velmor.pub) can prove every file of it:\n\n"
            "  - ROOT/velmor/UpdateVersion.ini gets a section [Integrity] (any old one is\n"
            "    replaced; [Version] is kept byte for byte): the SHA-256 and size of every\n"
            "    patch up to PatchFileVersion found in ROOT/velmor/patch (pv0002=HEX SIZE)\n"
            "    and of new_updater.exe and test_updater.exe when they are there; Serial,\n"
            "    one above the Serial of the list (1 for a list never signed), or N with\n"
            "    --serial N, which must be above it; Expires with --expires, a UTC time\n"
            "    (2027-01-31T00:00:00Z) or +DAYS from now, after which launchers refuse\n"
            "    the list;\n"
            "  - then ROOT/velmor/UpdateVersion.ini.sig: the Ed25519 signature over the\n"
            "    exact bytes of the list, the raw 64 bytes (openssl pkeyutl -verify\n"
            "    -rawin -pubin -inkey NAME.pub -in UpdateVersion.ini -sigfile\n"
            "    UpdateVersion.ini.sig checks it).\n\n"
            "Each file is replaced whole. Refused, with nothing written: a key file that\n"
            "is not one secret Ed25519 key, an expiry that has passed, a Serial that\n"
            "would not grow, and a signed host whose list has lost its Serial (pass\n"
            "--serial N above the last one published).\n\n"
            "Exit status: 0 signed; 1 refused or failed; 2 a usage error; 130 stopped by\n"
            "Ctrl-C (nothing was signed).\n",
    .run = &RunSign,
});

}  // namespace
