#pragma once
// Key files of the release signing: NAME.key holds the secret key, readable by
// its owner alone; NAME.pub the public key, the form installations trust. Both
// are PEM text (see Ed25519Key.h).
#include <optional>
#include <string>
#include <vector>

#include "platform/Ed25519Key.h"

namespace platform {

// The file of a game folder with the public keys whose signed releases it
// accepts. It comes with the installation and never with a patch.
constexpr const char* kTrustedKeyFile = "velmor.pub";

constexpr const char* kSecretKeySuffix = ".key";
constexpr const char* kPublicKeySuffix = ".pub";

// The public keys of a file such as velmor.pub (one or more, so that a key can
// be rotated); false with `error` saying why, the file not named. A file with a
// secret key is refused: a secret key has no place where public ones go.
bool ReadPublicKeyFile(const std::string& path, std::vector<CEd25519Key>& keys, std::string& error);
// The one secret key of NAME.key, or nothing with `error` saying why.
std::optional<CEd25519Key> ReadSecretKeyFile(const std::string& path, std::string& error);

// Writes `base`.key (mode 0600) and `base`.pub for a secret key. Refused when
// either file exists; on a failure neither is left behind.
bool WriteKeyPair(const std::string& base, const CEd25519Key& key, std::string& error);

}  // namespace platform
