// `velmor keygen`: the key pair that signs a game's releases.
#include <cstdio>

#include "platform/KeyFiles.h"
#include "tools/velmor/Command.h"

namespace {

// Generates one Ed25519 key, writes it as a pair of files named from the --out base, and prints
// both paths. The result is kExitDone on success, or kExitFailed after a single error line on
// standard error.
int RunKeygen(const std::vector<std::string>& args) {
    CCommandLine line(args, {{"--out", "NAME"}});
    // Keygen declares no positional operands; --out is its only input.
    line.Operands({});
    const std::string base = line.Required("--out");
    std::optional<platform::CEd25519Key> key = platform::CEd25519Key::Generate();
    // A failed generation sets the message here, so the one failure path at the end can print it.
    // Otherwise WriteKeyPair fills it in.
    std::string error = key ? "" : "cannot make a key";
    // The && makes sure WriteKeyPair runs only when a key was generated, so *key never
    // dereferences an empty optional.
    if (key && platform::WriteKeyPair(base, *key, error)) {
        std::printf("%s%s: the secret key, readable by you alone: keep it off the patch host\n", base.c_str(),
                    platform::kSecretKeySuffix);
        // The fingerprint is printed so the operator can match this key with the one mkinstall
        // reports as trusted.
        std::printf("%s%s: the public key %s, for velmor mkinstall --key\n", base.c_str(), platform::kPublicKeySuffix,
                    key->Fingerprint().c_str());
        return kExitDone;
    }
    std::fprintf(stderr, "velmor keygen: %s\n", error.c_str());
    return kExitFailed;
}

// This namespace-scope object registers the command with its help text. The anonymous namespace
// lets every command file use the name registration.
CCommandRegistration registration({
    .name = "keygen",
    .summary = "make the key pair that signs a game's releases",
    .usage = "velmor keygen --out NAME",
    .help = "Makes a new Ed25519 key pair for signing releases (velmor sign, velmor\n"
            "mkpatch --sign):\n\n"
            "  NAME.key   the secret key, mode 0600; whoever holds it can publish to\n"
            "             every player, so keep it off the patch host\n"
            "  NAME.pub   the public key, which installations trust (velmor mkinstall --key)\n\n"
            "Both are PEM files, as openssl genpkey -algorithm ed25519 and openssl pkey\n"
            "-pubout write them. Refused when NAME.key or NAME.pub exists.\n\n"
            "Exit status: 0 done; 1 refused or failed; 2 a usage error.\n",
    .run = &RunKeygen,
});

}  // namespace
