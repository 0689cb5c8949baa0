// SHA-256 and Ed25519 against the command-line tools sha256sum and openssl, both
// ways, and the key files as operators make and handle them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/KeyFiles.h"
#include "platform/Sha256.h"
#include "platform/ThreadedSha256.h"
#include "tests/support/TempFolder.h"

using namespace platform;
using testsupport::CTempFolder;
using testsupport::ReadFile;
using testsupport::RunCommand;
using testsupport::RunShell;
using testsupport::WriteFile;

namespace {

// Deterministic pseudo-random bytes: each byte is the top 8 bits of a 32-bit linear congruential
// step from a fixed seed, so equal counts give equal content and a shorter call gives a prefix of
// a longer one.
std::string Bytes(size_t count) {
    std::string bytes(count, '\0');
    uint32_t seed = 12345;
    for (char& c : bytes) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
    return bytes;
}

// sha256sum prints 64 hex digits followed by the file name; keeping the first 64 characters drops
// the name so the result compares directly with Sha256Hex.
std::string ToolDigest(const std::string& path) { return RunCommand("sha256sum " + path).output.substr(0, 64); }

}  // namespace

// A block is 64 bytes and the length field needs 9 of them: the sizes around
// 55, 56, 64 and their multiples take the padding's every branch.
TEST(Sha256, MatchesSha256sumAroundTheBlockEdgesInAnyPieces) {
    CTempFolder folder;
    // 0 covers the empty message, and 65539 spans many blocks while being a multiple of neither 7
    // nor 64.
    for (size_t size : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 65539}) {
        SCOPED_TRACE(size);
        const std::string bytes = Bytes(size);
        WriteFile(folder / "file", bytes);
        const std::string expected = ToolDigest(folder / "file");
        CSha256 hasher;
        // Pieces of 7 bytes cross block boundaries at changing offsets; substr clips the last
        // piece to what remains, e.g. for size 55 the last piece is 6 bytes.
        for (size_t at = 0; at < size; at += 7) hasher.Update(bytes.substr(at, 7));
        std::optional<Sha256Digest> pieces = hasher.Finish();
        ASSERT_TRUE(pieces);
        EXPECT_EQ(Sha256Hex(*pieces), expected);
        // Finish starts the hasher anew.
        hasher.Update(bytes);
        // One Update with the whole message must give the same digest as the pieces, which also
        // shows that no state from the first round is left over.
        EXPECT_EQ(hasher.Finish(), pieces);
        // Parsing the tool's lowercase hex must yield the very digest bytes.
        EXPECT_EQ(ParseSha256Hex(expected), pieces);
    }
    std::string upper = Sha256Hex(*Sha256Of("x"));
    // The cast to unsigned char keeps std::toupper away from negative values, which are undefined
    // for it.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(ParseSha256Hex(upper), Sha256Of("x"));
    // Dropping one digit leaves 63, which is refused; adding a 'g' restores 64 digits but one of
    // them is not hex, which is also refused.
    EXPECT_EQ(ParseSha256Hex(upper.substr(1)), std::nullopt);
    EXPECT_EQ(ParseSha256Hex(upper.substr(1) + "g"), std::nullopt);
}

// The thread hashes a ring of 1 MiB behind the caller: pieces of every size,
// from a byte to several rings, wrap around it and fill it, and each digest is
// the one sha256sum gives the file.
TEST(Sha256, HashedOnAThreadOfItsOwnInAnyPieces) {
    CTempFolder folder;
    // Over nine rings in total and a multiple of none of the piece sizes, so the last piece is
    // always a partial one.
    const std::string bytes = Bytes(9 * 1024 * 1024 + 333);
    WriteFile(folder / "file", bytes);
    const std::string expected = ToolDigest(folder / "file");
    // 2 KiB, a single byte, an odd 65535, exactly one ring, and three rings at once.
    for (size_t piece : {size_t{1} << 11, size_t{1}, size_t{65535}, size_t{1} << 20, size_t{3} << 20}) {
        SCOPED_TRACE(piece);
        CThreadedSha256 hasher;
        // Pieces of `piece` bytes and, every third one, a few bytes more.
        for (size_t at = 0, turn = 0; at < bytes.size(); ++turn) {
            // E.g. with piece 1, turns 0, 3, 6… write 14 bytes and the others 1; std::min clips
            // the final piece to the bytes left.
            size_t n = std::min(bytes.size() - at, piece + (turn % 3 == 0 ? 13 : 0));
            hasher.Update(bytes.data() + at, n);
            at += n;
        }
        std::optional<Sha256Digest> digest = hasher.Finish();
        ASSERT_TRUE(digest);
        EXPECT_EQ(Sha256Hex(*digest), expected);
        // Unlike CSha256, a second Finish gives no digest at all instead of starting over.
        EXPECT_EQ(hasher.Finish(), std::nullopt) << "once";
    }
    CThreadedSha256 nothing;
    // With no Update at all, the digest is that of the empty string.
    EXPECT_EQ(nothing.Finish(), Sha256Of(""));
    // A hasher that goes without its digest ends its thread.
    CThreadedSha256 dropped;
    dropped.Update(bytes.data(), bytes.size());
}

TEST(Ed25519, OurKeysAndSignaturesAreOnesOpensslTakes) {
    CTempFolder folder;
    std::optional<CEd25519Key> key = CEd25519Key::Generate();
    ASSERT_TRUE(key);
    std::string error;
    // The base path gets ".key" and ".pub" appended for the two halves, as the reads below show.
    ASSERT_TRUE(WriteKeyPair(folder / "ours", *key, error)) << error;
    struct stat info {};
    ASSERT_EQ(stat((folder / "ours.key").c_str(), &info), 0);
    // The 07777 mask keeps the setuid, setgid and sticky bits too, so only owner read-write with
    // nothing else passes.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    // openssl derives the public key from our secret file; byte-equal output means our .pub is the
    // PEM openssl writes, line breaks included.
    EXPECT_EQ(RunCommand("openssl pkey -in " + folder / "ours.key" + " -pubout").output, ReadFile(folder / "ours.pub"));

    const std::string message = "[Version]\r\nPatchFileVersion=3\r\n";
    WriteFile(folder / "message", message);
    // Sign returns an optional, dereferenced here because this key holds its secret half.
    WriteFile(folder / "message.sig", *key->Sign(message));
    const std::string verify = "openssl pkeyutl -verify -pubin -inkey " + folder / "ours.pub" + " -rawin -in " +
                               folder / "message" + " -sigfile " + folder / "message.sig";
    // The command runs a second time only to show its output when the check fails.
    EXPECT_EQ(RunCommand(verify).status, 0) << RunCommand(verify).output;
    // One appended space must break verification, so the signature covers the exact bytes.
    WriteFile(folder / "message", message + " ");
    EXPECT_NE(RunCommand(verify).status, 0);
}

// Ed25519 signatures are deterministic: the same key signs the same bytes alike.
TEST(Ed25519, OpensslsKeysAndSignaturesAreOnesWeTake) {
    CTempFolder folder;
    const std::string message = Bytes(3000);
    WriteFile(folder / "message", message);
    // The && chain makes status 0 mean every step succeeded; genpkey's stderr is discarded.
    ASSERT_EQ(RunShell("cd " + folder.Path() +
                       " && openssl genpkey -algorithm ed25519 -out tool.key 2>/dev/null"
                       " && openssl pkey -in tool.key -pubout -out tool.pub"
                       " && openssl pkeyutl -sign -inkey tool.key -rawin -in message -out message.sig"),
              0);
    const std::string signature = ReadFile(folder / "message.sig");
    std::string error;
    std::vector<CEd25519Key> trusted;
    ASSERT_TRUE(ReadPublicKeyFile(folder / "tool.pub", trusted, error)) << error;
    ASSERT_EQ(trusted.size(), 1u);
    EXPECT_TRUE(trusted[0].Verify(message, signature));
    EXPECT_FALSE(trusted[0].Verify(message.substr(1), signature));
    std::string bent = signature;
    // Flipping one bit inside the 64-byte signature must be detected.
    bent[10] = static_cast<char>(bent[10] ^ 0x20);
    EXPECT_FALSE(trusted[0].Verify(message, bent));
    // A signature one byte short is refused.
    EXPECT_FALSE(trusted[0].Verify(message, signature.substr(1)));

    std::optional<CEd25519Key> secret = ReadSecretKeyFile(folder / "tool.key", error);
    ASSERT_TRUE(secret) << error;
    // Equal to openssl's signature only if our reading of its secret key file gives the same key.
    EXPECT_EQ(secret->Sign(message), signature);
    EXPECT_EQ(secret->PublicHalf()->PublicPem(), ReadFile(folder / "tool.pub"));
    // The public half carries no secret, so Sign yields an empty optional.
    EXPECT_FALSE(secret->PublicHalf()->Sign(message));
    // The fingerprint depends only on the public key, since the secret and public files give the
    // same one.
    EXPECT_EQ(secret->Fingerprint(), trusted[0].Fingerprint());
}

TEST(KeyFiles, TakeOnlyKeysOfTheirKind) {
    CTempFolder folder;
    // Makes two Ed25519 pairs a and b, both.pub as their concatenation, a P-256 pair, a
    // passphrase-encrypted Ed25519 secret key, and a text file with no PEM.
    ASSERT_EQ(RunShell("cd " + folder.Path() +
                       " && openssl genpkey -algorithm ed25519 -out a.key 2>/dev/null"
                       " && openssl pkey -in a.key -pubout -out a.pub"
                       " && openssl genpkey -algorithm ed25519 -out b.key 2>/dev/null"
                       " && openssl pkey -in b.key -pubout -out b.pub && cat a.pub b.pub > both.pub"
                       " && openssl genpkey -algorithm ec -pkeyopt ec_paramgen_curve:P-256 -out ec.key 2>/dev/null"
                       " && openssl pkey -in ec.key -pubout -out ec.pub"
                       " && openssl genpkey -algorithm ed25519 -aes256 -pass pass:x -out locked.key 2>/dev/null"
                       " && printf 'not a key\\n' > text.pub"),
              0);
    std::string error;
    std::vector<CEd25519Key> keys;
    // Several public keys in one file trust each: the way a key is rotated.
    ASSERT_TRUE(ReadPublicKeyFile(folder / "both.pub", keys, error)) << error;
    // File order is kept: the second key is b's.
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[1].PublicPem(), ReadFile(folder / "b.pub"));

    struct Case {
        const char* file;
        bool secret;  // read as the secret key to sign with, else as trusted public keys
        const char* why;
    } cases[] = {
        {"a.key", false, "holds a secret key, which must stay with the publisher"},
        {"a.pub", true, "holds a public key: signing takes the secret key of a pair"},
        {"both.pub", true, "holds more than one key"},
        {"ec.pub", false, "holds a key of another kind than Ed25519"},
        {"ec.key", true, "holds a key of another kind than Ed25519"},
        {"locked.key", true, "encrypted with a passphrase"},
        {"text.pub", false, "no key in PEM form"},
        {"missing.pub", false, "cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Cleared for each case so the check below sees only this case's message.
        error.clear();
        bool read = c.secret ? ReadSecretKeyFile(folder / c.file, error).has_value()
                             : ReadPublicKeyFile(folder / c.file, keys, error);
        EXPECT_FALSE(read);
        // The message must contain the case's reason as a substring.
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
    }
}

TEST(KeyFiles, APairIsNeverWrittenOverOrByHalves) {
    CTempFolder folder;
    std::optional<CEd25519Key> key = CEd25519Key::Generate();
    ASSERT_TRUE(key);
    for (const char* existing : {"taken.key", "taken.pub"}) {
        SCOPED_TRACE(existing);
        // Both halves are removed before each round, so the other round's planted file plays no
        // part.
        RunShell("rm -f " + folder / "taken.*");
        WriteFile(folder / existing, "kept");
        std::string error;
        // One existing half is enough to refuse the whole pair.
        EXPECT_FALSE(WriteKeyPair(folder / "taken", *key, error));
        EXPECT_NE(error.find(std::string(existing) + " exists"), std::string::npos) << error;
        EXPECT_EQ(ReadFile(folder / existing), "kept");
        // The listing holds only the planted file: the absent half was not written and no
        // temporary file was left.
        EXPECT_EQ(RunCommand("ls " + folder.Path()).output, std::string(existing) + "\n");
    }
}
