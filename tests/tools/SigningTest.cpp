// Signed releases through the built velmor, as operators make and check them:
// keygen, mkpatch --sign, sign, mkinstall --key and host-check --key against a
// host of the suite's scripted server, intact and broken in every way players'
// launchers must refuse.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "platform/ProfileFile.h"
#include "tests/support/ScriptedHttpServer.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WindowsProgram.h"

using testsupport::CTempFolder;
using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::RunShell;
using testsupport::WriteFile;

namespace {

// Fixture that prepares four game releases and two key pairs in a temporary folder. It offers
// wrappers that run velmor there and read back its output and the published list.
class SigningTest : public ::testing::Test {
protected:
    SigningTest() {
        // Release N has a Game.exe naming N and a maps/m.txt of 1000*N bytes, so neighbouring
        // releases always differ and Mkpatch(N) has changes to carry.
        for (int release = 1; release <= 4; ++release) {
            std::string game = m_work / ("game" + std::to_string(release));
            WriteFile(game + "/Game.exe", "game of release " + std::to_string(release));
            WriteFile(game + "/maps/m.txt", std::string(1000 * static_cast<size_t>(release), 'm'));
        }
        // EXPECT is used here because gtest's ASSERT macros cannot be used in a constructor.
        EXPECT_EQ(Velmor("keygen --out k"), 0) << m_output;
        size_t named = m_output.find("the public key ");
        // The 15 characters of "the public key " are skipped and the next 16 are kept; without
        // that phrase the value is "?", so the later fingerprint check fails rather than matching
        // other text.
        m_fingerprint = named == std::string::npos ? "?" : m_output.substr(named + 15, 16);
        // A second pair, other, is used later to sign with a key that host-check --key k.pub does
        // not trust.
        EXPECT_EQ(Velmor("keygen --out other"), 0) << m_output;
    }

    // Runs velmor in the work folder; the exit status, with the output in m_output.
    int Velmor(const std::string& arguments) {
        // Each run first changes into the work folder, so relative names such as k.key, game2 and
        // root resolve there.
        testsupport::CommandResult run = testsupport::RunCommand(
            "cd " + m_work.Path() + " && " + testsupport::BuildFolder() + "/tools/velmor " + arguments);
        m_output = run.output;
        return run.status;
    }
    // Makes patch N from gameN-1 to gameN into root, signed with k.key unless other options are
    // given; passing "" runs it unsigned.
    int Mkpatch(int number, const std::string& options = "--sign k.key") {
        return Velmor("mkpatch --old game" + std::to_string(number - 1) + " --new game" + std::to_string(number) +
                      " --number " + std::to_string(number) + " --out root " + options);
    }
    bool Printed(const std::string& text) const { return m_output.find(text) != std::string::npos; }
    // Reads a key from the list's [Integrity] section, where signing records Serial, Expires and
    // one line for each published file.
    std::string Listed(const char* key) const { return platform::GetProfileString(m_list, "Integrity", key); }
    // "SHA256 SIZE" of a file as sha256sum and the file system tell.
    std::string HashAndSize(const std::string& path) const {
        // The first 64 characters of sha256sum output are the hex digest, and the size comes from
        // reading the file, giving the "HASH SIZE" form the list stores.
        return testsupport::RunCommand("sha256sum " + path).output.substr(0, 64) + " " +
               std::to_string(ReadFile(path).size());
    }
    // The FAIL line that holds `text`, or an empty text.
    std::string FailLine(const std::string& text) const {
        // Visits each "FAIL " in turn and cuts at the next newline; if no newline follows, find
        // returns npos and substr takes the rest of the output.
        for (size_t at = m_output.find("FAIL "); at != std::string::npos; at = m_output.find("FAIL ", at + 1)) {
            std::string line = m_output.substr(at, m_output.find('\n', at) - at);
            if (line.find(text) != std::string::npos) return line;
        }
        return {};
    }

    CTempFolder m_work;
    const std::string m_root = m_work / "root";
    // The list and its signature live under root/velmor, where mkpatch and sign write them.
    const std::string m_list = m_root + "/velmor/UpdateVersion.ini";
    const std::string m_signature = m_list + ".sig";
    std::string m_output;
    std::string m_fingerprint;  // of k.pub, as keygen prints it
};

TEST_F(SigningTest, KeygenWritesAPairOpensslReadsAndNeverWritesOverOne) {
    struct stat info {};
    ASSERT_EQ(stat((m_work / "k.key").c_str(), &info), 0);
    // Masking with 07777 drops the file type bits, so only owner read and write may remain on the
    // secret key.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    // The public key that openssl derives from k.key has to equal k.pub byte for byte, so the two
    // files form one pair in a format openssl reads.
    EXPECT_EQ(testsupport::RunCommand("openssl pkey -in " + m_work / "k.key" + " -pubout").output,
              ReadFile(m_work / "k.pub"));
    // Either half of a pair existing on its own must stop keygen, so it never writes over either
    // file.
    for (const char* existing : {"only.key", "only.pub"}) {
        SCOPED_TRACE(existing);
        RunShell("rm -f " + m_work / "only.*");
        WriteFile(m_work / existing, "kept");
        EXPECT_EQ(Velmor("keygen --out only"), 1);
        EXPECT_TRUE(Printed(std::string(existing) + " exists")) << m_output;
        EXPECT_EQ(ReadFile(m_work / existing), "kept");
        // Exactly one file exists afterwards, the one that was already there, with no partner
        // written next to it.
        EXPECT_EQ(Exists(m_work / "only.key") + Exists(m_work / "only.pub"), 1);
    }
}

// Each signing lists what the host publishes under the next Serial, keeps
// [Version] for the launchers without a key, and makes a signature openssl takes.
TEST_F(SigningTest, SigningListsEveryPublishedFileUnderAGrowingSerial) {
    // Each signed mkpatch raises Serial by one, starting at 1.
    ASSERT_EQ(Mkpatch(2), 0) << m_output;
    EXPECT_EQ(Listed("Serial"), "1");
    ASSERT_EQ(Mkpatch(3), 0) << m_output;
    EXPECT_EQ(Listed("Serial"), "2");
    // A new launcher and a raised UpdaterVersion are published by hand, so sign has to list a file
    // that mkpatch never wrote.
    WriteFile(m_root + "/velmor/new_updater.exe", testsupport::WindowsProgram());
    ASSERT_TRUE(platform::WriteProfileString(m_list, "Version", "UpdaterVersion", "10"));
    ASSERT_EQ(Velmor("sign --key k.key --root root --expires 2099-01-31T00:00:00Z"), 0) << m_output;
    // The 3 files listed are the two patches and new_updater.exe.
    EXPECT_TRUE(Printed("Serial 3, 3 files listed, expires 2099-01-31T00:00:00Z")) << m_output;

    EXPECT_EQ(Listed("Serial"), "3");
    EXPECT_EQ(Listed("Expires"), "2099-01-31T00:00:00Z");
    EXPECT_EQ(Listed("pv0002"), HashAndSize(m_root + "/velmor/patch/pv0002.patch"));
    EXPECT_EQ(Listed("pv0003"), HashAndSize(m_root + "/velmor/patch/pv0003.patch"));
    EXPECT_EQ(Listed("new_updater.exe"), HashAndSize(m_root + "/velmor/new_updater.exe"));
    // rfind with position 0 can only match at the start, so the list has to begin with [Version]
    // unchanged, followed directly by [Integrity].
    EXPECT_EQ(ReadFile(m_list).rfind("[Version]\r\nCheckVersion=2\r\nUpdaterVersion=10\r\nPatchFileVersion=3\r\n"
                                     "[Integrity]\r\n",
                                     0),
              0u)
        << ReadFile(m_list);
    // -rawin makes openssl check the signature against the list's exact bytes.
    EXPECT_EQ(RunShell("openssl pkeyutl -verify -pubin -inkey " + m_work / "k.pub" + " -rawin -in " + m_list +
                       " -sigfile " + m_signature + " >/dev/null"),
              0);

    // Refusals write nothing.
    const std::string list = ReadFile(m_list), signature = ReadFile(m_signature);
    struct Case {
        const char* arguments;
        const char* named;
    } cases[] = {
        {"--key k.pub", "k.pub: holds a public key: signing takes the secret key of a pair"},
        {"--key nowhere.key", "nowhere.key: cannot be read"},
        {"--key k.key --expires 2020-01-01T00:00:00Z", "the expiry 2020-01-01T00:00:00Z has passed"},
        {"--key k.key --serial 3", "--serial 3 is not above 3, the Serial published"},
    };
    // Each refusal has to leave the list and its signature byte for byte as they were.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(Velmor(std::string("sign --root root ") + c.arguments), 1);
        EXPECT_TRUE(Printed(c.named)) << m_output;
        EXPECT_EQ(ReadFile(m_list), list);
        EXPECT_EQ(ReadFile(m_signature), signature);
    }
    // A signed host whose list lost its section does not start again at Serial 1.
    WriteFile(m_list, "[Version]\r\nCheckVersion=2\r\nUpdaterVersion=10\r\nPatchFileVersion=3\r\n");
    EXPECT_EQ(Velmor("sign --key k.key --root root"), 1);
    EXPECT_TRUE(Printed("the Serial published last is unknown; sign with velmor sign --serial N")) << m_output;
    // An explicit --serial is taken as given, and without --expires the list records no expiry.
    EXPECT_EQ(Velmor("sign --key k.key --root root --serial 9"), 0) << m_output;
    EXPECT_EQ(Listed("Serial"), "9");
    EXPECT_EQ(Listed("Expires"), "");
}

TEST_F(SigningTest, ASignedHostTakesOnlySignedPatches) {
    ASSERT_EQ(Mkpatch(2), 0) << m_output;
    const std::string list = ReadFile(m_list), signature = ReadFile(m_signature);
    // Once the host carries a signature, an unsigned run, a public key passed to --sign, and an
    // already expired signing must all be refused.
    for (const char* options : {"", "--sign k.pub", "--sign k.key --expires 2001-01-01T00:00:00Z"}) {
        SCOPED_TRACE(options);
        EXPECT_EQ(Mkpatch(3, options), 1);
        EXPECT_EQ(ReadFile(m_list), list);
        EXPECT_EQ(ReadFile(m_signature), signature);
        EXPECT_FALSE(Exists(m_root + "/velmor/patch/pv0003.patch"));
    }
    // The unsigned case is run again on its own to check its message.
    EXPECT_EQ(Mkpatch(3, ""), 1);
    EXPECT_TRUE(
        Printed("UpdateVersion.ini.sig exists: launchers that hold the host's key refuse a list changed "
                "without a new signature; pass --sign NAME.key (or --force)"))
        << m_output;
    // Serial 2 follows the 1 written by the first signed patch.
    ASSERT_EQ(Mkpatch(3), 0) << m_output;
    EXPECT_TRUE(Printed("signed the list with Serial 2")) << m_output;
    EXPECT_EQ(Listed("pv0003"), HashAndSize(m_root + "/velmor/patch/pv0003.patch"));
}

// The public keys go into the installation; a secret key never does, nor does a
// velmor.pub of a build or a release get into a patch.
TEST_F(SigningTest, MkinstallPlacesThePublicKeysAndNothingElseCarriesThem) {
    WriteFile(m_work / "build/loose/Game.exe", "game");
    WriteFile(m_work / "build/pack/a.bin", "a");
    ASSERT_EQ(Velmor("mkinstall --from build --out release-1 --key k.pub"), 0) << m_output;
    EXPECT_EQ(ReadFile(m_work / "release-1/velmor.pub"), ReadFile(m_work / "k.pub"));
    // both.pub is the two public keys concatenated; mkinstall copies it unchanged as velmor.pub.
    ASSERT_EQ(RunShell("cat " + m_work / "k.pub" + " " + m_work / "other.pub" + " >" + m_work / "both.pub"), 0);
    ASSERT_EQ(Velmor("mkinstall --from build --out release-2 --key both.pub"), 0) << m_output;
    EXPECT_EQ(ReadFile(m_work / "release-2/velmor.pub"), ReadFile(m_work / "both.pub"));

    // A secret key given as --key is refused before release-3 is created.
    EXPECT_EQ(Velmor("mkinstall --from build --out release-3 --key k.key"), 1);
    EXPECT_TRUE(Printed("k.key: holds a secret key, which must stay with the publisher")) << m_output;
    EXPECT_FALSE(Exists(m_work / "release-3"));
    // A velmor.pub among the build's loose files is refused even when no --key is given.
    WriteFile(m_work / "build/loose/velmor.pub", ReadFile(m_work / "other.pub"));
    EXPECT_EQ(Velmor("mkinstall --from build --out release-3"), 1);
    EXPECT_TRUE(Printed("velmor.pub in ")) << m_output;
    EXPECT_FALSE(Exists(m_work / "release-3"));

    // release-2 gets a changed Game.exe so that the patch carries something; its velmor.pub
    // differs from release-1's, yet the archive holds only Game.exe.
    WriteFile(m_work / "release-2/Game.exe", "game 2");
    ASSERT_EQ(Velmor("mkpatch --old release-1 --new release-2 --number 2 --out root"), 0) << m_output;
    EXPECT_EQ(testsupport::RunCommand("unzip -Z1 " + m_root + "/velmor/patch/pv0002.patch").output, "Game.exe\n");
}

// The sound host, then each break of it alone: one FAIL that names the file and
// what players' launchers that verify will do.
TEST_F(SigningTest, HostCheckProvesASignedHostAndFailsEveryBrokenOne) {
    ASSERT_EQ(Mkpatch(2), 0) << m_output;
    ASSERT_EQ(Mkpatch(3), 0) << m_output;
    // Copies of the list and signature at Serial 2 are kept so that an older signed list can be
    // put back later.
    ASSERT_EQ(RunShell("mkdir " + m_work / "older" + " && cp " + m_list + " " + m_signature + " " + m_work / "older"),
              0);
    WriteFile(m_root + "/velmor/new_updater.exe", testsupport::WindowsProgram());
    ASSERT_TRUE(platform::WriteProfileString(m_list, "Version", "UpdaterVersion", "10"));
    // Signing again brings in the new launcher and UpdaterVersion 10 under Serial 3.
    ASSERT_EQ(Velmor("sign --key k.key --root root"), 0) << m_output;
    // pristine is the sound host, restored before each case breaks one thing in it.
    ASSERT_EQ(RunShell("cp -a " + m_root + " " + m_work / "pristine"), 0);
    testsupport::CScriptedHttpServer server(m_root);
    // --serial 3 is the Serial taken as last accepted, so a list signed at Serial 2 is refused.
    const std::string check = "host-check --key k.pub --serial 3 " + server.Host();

    ASSERT_EQ(Velmor(check), 0) << m_output;
    EXPECT_TRUE(Printed("UpdateVersion.ini: signed by key " + m_fingerprint)) << m_output;
    EXPECT_TRUE(Printed(", Serial 3, no expiry, 3 files listed")) << m_output;
    for (const char* file : {"pv0002.patch", "pv0003.patch", "new_updater.exe"}) {
        size_t line = m_output.find(file);
        ASSERT_NE(line, std::string::npos) << file;
        EXPECT_NE(m_output.substr(line, m_output.find('\n', line) - line).find("as the signed list names it"),
                  std::string::npos)
            << m_output;
    }
    std::printf("%s", m_output.c_str());  // the report quotes a whole run

    // resign signs again with velmor itself, so in that case only the key used decides the
    // outcome.
    const std::string resign = testsupport::BuildFolder() + "/tools/velmor sign --root " + m_root;
    // opensslSign signs a hand-edited list directly with k.key, giving a valid signature over a
    // list that velmor itself would not write.
    const std::string opensslSign =
        "openssl pkeyutl -sign -inkey " + m_work / "k.key" + " -rawin -in UpdateVersion.ini -out UpdateVersion.ini.sig";
    // Writes a pv0003.patch that carries velmor.pub; seen from root/velmor, ../../other.pub is the
    // work folder's other.pub.
    const char* zipWithKey =
        "python3 -c \"import zipfile; z = zipfile.ZipFile('patch/pv0003.patch', 'w'); "
        "z.writestr('Game.exe', 'game'); z.writestr('velmor.pub', open('../../other.pub').read()); z.close()\"";
    struct Case {
        const char* what;
        std::string breakHost;  // run in ROOT/velmor
        const char* named;
    } cases[] = {
        {"a changed byte in a patch", "printf X | dd of=patch/pv0002.patch bs=1 seek=10 conv=notrunc 2>/dev/null",
         "pv0002.patch: not the file the signed list names (SHA-256 "},
        {"a patch of another release", "cp patch/pv0002.patch patch/pv0003.patch",
         "pv0003.patch: not the file the signed list names ("},
        {"a changed list without a new signature", "sed -i 's/UpdaterVersion=10/UpdaterVersion=11/' UpdateVersion.ini",
         "UpdateVersion.ini.sig: the signature does not verify with the trusted key"},
        {"a signature by another key", resign + " --key " + m_work / "other.key",
         "UpdateVersion.ini.sig: the signature does not verify with the trusted key"},
        {"a missing signature", "rm UpdateVersion.ini.sig", "UpdateVersion.ini.sig: status 404"},
        {"an older signed list", "cp " + m_work / "older/*" + " .",
         "UpdateVersion.ini: Serial 2 is below 3, the one last accepted"},
        {"an expired list",
         "perl -pi -e 's/^Serial=3\\r$/Serial=3\\r\\nExpires=2020-01-01T00:00:00Z\\r/' UpdateVersion.ini && " +
             opensslSign,
         "UpdateVersion.ini: the list expired at 2020-01-01T00:00:00Z"},
        {"a list signed without its section",
         "perl -ni -e 'print unless /^\\[Integrity\\]/../^new_updater/' UpdateVersion.ini && " + opensslSign,
         "UpdateVersion.ini: the list has no [Integrity] section"},
        {"a swapped launcher", "printf 'MZ and more' >> new_updater.exe",
         "new_updater.exe: not the file the signed list names ("},
        {"a signed patch carrying velmor.pub", std::string(zipWithKey) + " && " + resign + " --key " + m_work / "k.key",
         "pv0003.patch: the launcher cannot extract it (解压缩失败c12): refused entry 'velmor.pub': a patch never "
         "writes velmor.pub"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(RunShell("rm -rf " + m_root + " && cp -a " + m_work / "pristine" + " " + m_root), 0);
        // Each break runs in a subshell inside root/velmor with its output discarded, and the
        // break itself has to succeed.
        ASSERT_EQ(RunShell("cd " + m_root + "/velmor && (" + c.breakHost + ") >/dev/null"), 0);
        EXPECT_EQ(Velmor(check), 1) << m_output;
        // host-check has to exit 1 and print a FAIL line holding the expected text for the broken
        // file.
        EXPECT_NE(FailLine(c.named), "") << m_output;
    }
}

}  // namespace
