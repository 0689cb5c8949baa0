// A signed three-patch release from nginx through `velmor update` in a game
// folder that trusts the publisher's key, made and signed by the publisher's own
// verbs; then the attacks on it, each made by a man in the middle on loopback
// that rewrites nginx's answers. Every attack ends with its message, the game
// folder unchanged file by file and nothing started.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "engine/records/ReleaseIntegrity.h"
#include "platform/NamedMutex.h"
#include "platform/ProfileFile.h"
#include "tests/e2e/GameFolder.h"
#include "tests/e2e/PatchLadder.h"
#include "tests/support/NginxServer.h"
#include "tests/support/ScriptedHttpServer.h"
#include "tests/support/WaitUntil.h"

namespace e2e {
namespace {

using testsupport::CNginxServer;
using testsupport::CScriptedHttpServer;
using testsupport::CTempFolder;
using testsupport::ReadFile;
using testsupport::WriteFile;

constexpr const char* kListPath = "/velmor/UpdateVersion.ini";
constexpr const char* kSignaturePath = "/velmor/UpdateVersion.ini.sig";
constexpr const char* kPatch2Path = "/velmor/patch/pv0002.patch";
constexpr const char* kLauncherPath = "/velmor/new_updater.exe";

class SignedRelease : public ::testing::Test {
protected:
    SignedRelease() {
        Run("keygen --out k");
        Run("keygen --out other");
        // Serial 1, kept as the older list, then Serial 2: the release.
        CopyFolder(m_ladder.HostRoot(), m_root);
        Run("sign --key k.key --root root");
        m_olderList = ReadFile(m_root + kListPath);
        m_olderSignature = ReadFile(m_root + kSignaturePath);
        Run("sign --key k.key --root root");
        // The same release with a newer launcher published: Serial 3.
        CopyFolder(m_root, m_launcherRoot);
        WriteFile(m_launcherRoot + kLauncherPath, NoiseBytes(30000, 77));
        EXPECT_TRUE(platform::WriteProfileString(m_launcherRoot + kListPath, "Version", "UpdaterVersion", "10"));
        Run("sign --key k.key --root launcher-root");

        CopyFolder(m_ladder.Installation(), m_installation);
        WriteFile(m_installation + "/velmor.pub", ReadFile(m_work / "k.pub"));
    }

    void SetUp() override { ASSERT_TRUE(CNginxServer::IsAvailable()) << "scripts/install-deps installs nginx-light"; }

    // Runs a velmor verb in the work folder; it must succeed.
    void Run(const std::string& arguments) {
        CommandResult run = RunCommand("cd " + m_work.Path() + " && " + Velmor() + " " + arguments);
        EXPECT_EQ(run.status, 0) << arguments << "\n" << run.output;
    }
    // The detached signature openssl makes of `list` with the secret key `key`.
    std::string OpensslSignature(const std::string& list, const std::string& key) {
        WriteFile(m_work / "to-sign", list);
        EXPECT_EQ(testsupport::RunShell("openssl pkeyutl -sign -rawin -inkey " + m_work / key + " -in " +
                                        m_work / "to-sign" + " -out " + m_work / "signature"),
                  0);
        return ReadFile(m_work / "signature");
    }
    // The release's list with its [Integrity] changed by `change`.
    std::string ChangedList(const std::function<void(ReleaseIntegrity&)>& change) {
        std::string list = ReadFile(m_root + kListPath), error;
        ReleaseIntegrity integrity;
        EXPECT_EQ(ReadIntegritySection(list, integrity, error), IntegrityReading::Read) << error;
        change(integrity);
        return WithIntegritySection(list, integrity);
    }
    // Every file of a game folder but the folder lock's, which any run makes.
    static std::map<std::string, std::string> GameFiles(const std::string& folder) {
        std::map<std::string, std::string> files = testsupport::ReadFolder(folder);
        files.erase(platform::kFolderLockFile);
        return files;
    }
    CommandResult Update(const std::string& folder, const std::string& host) {
        return RunCommand(Velmor() + " update --folder '" + folder + "' --host " + host +
                          " --game-address 10.1.2.3:7000");
    }

    CTempFolder m_work;
    std::string m_record = m_work / "game-arguments";
    CPatchLadder m_ladder{m_record};
    std::string m_root = m_work / "root";
    std::string m_launcherRoot = m_work / "launcher-root";
    std::string m_installation = m_work / "installation";
    std::string m_olderList, m_olderSignature;
};

TEST_F(SignedRelease, ASignedThreePatchReleaseApplies) {
    CNginxServer host(m_root);
    std::string game = m_work / "game";
    CopyFolder(m_installation, game);
    CommandResult run = Update(game, host.Host());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("更新完毕"), std::string::npos) << run.output;
    EXPECT_EQ(RecordValue(game, "CurrentVersion"), "4");
    EXPECT_EQ(RecordValue(game, "AcceptedSerial"), "2");
    GameContent expected = ExpectedContent(m_ladder.Release(CPatchLadder::kLast));
    expected.loose["velmor.pub"] = ReadFile(m_work / "k.pub");
    GameContent actual = ReadGameContent(game);
    EXPECT_EQ(actual.error + DescribeDifference(expected.packed, actual.packed) +
                  DescribeDifference(expected.loose, actual.loose),
              "");
    EXPECT_TRUE(testsupport::WaitUntil([&] { return testsupport::Exists(m_record); }));
    EXPECT_EQ(ReadFile(m_record), "start game 10.1.2.3:7000\n");
}

TEST_F(SignedRelease, EveryAttackEndsWithItsMessageAndChangesNothing) {
    using Answers = std::function<void(const std::string& path, std::optional<std::string>& body)>;
    struct Row {
        const char* attack;
        const std::string* root;  // what nginx serves
        uint64_t acceptedSerial;  // of the installation: it has seen the release's list
        Answers rewrite;
        std::string text;
        std::string reason;  // the start of what velmor update names after the text
    };
    const std::string patch3 = ReadFile(m_root + "/velmor/patch/pv0003.patch");
    const std::string otherKeysSignature = OpensslSignature(ReadFile(m_root + kListPath), "other.key");
    // pv0003's entry in pv0002's place, as one who swapped the patch would list it.
    const std::string swappedList = ChangedList([](ReleaseIntegrity& integrity) {
        ListedFile swapped = *integrity.Find("pv0003");
        swapped.name = "pv0002";
        for (ListedFile& file : integrity.files)
            if (file.name == "pv0002") file = swapped;
    });
    // The release's own list, signed by the publisher's key, held back until it
    // expired.
    const std::string expiredList =
        ChangedList([](ReleaseIntegrity& integrity) { integrity.expires = ParseUtcTime("2021-06-30T00:00:00Z"); });
    const std::string expiredSignature = OpensslSignature(expiredList, "k.key");
    auto serve = [](const char* path, std::optional<std::string> bytes) {
        return [path, bytes](const std::string& asked, std::optional<std::string>& body) {
            if (asked == path) body = bytes;
        };
    };
    auto both = [](Answers first, Answers second) {
        return [first, second](const std::string& asked, std::optional<std::string>& body) {
            first(asked, body);
            second(asked, body);
        };
    };
    const Row rows[] = {
        {"a changed byte in a patch", &m_root, 2,
         [](const std::string& asked, std::optional<std::string>& body) {
             if (asked == kPatch2Path && body) (*body)[body->size() / 2] ^= 0x01;
         },
         "下载失败: pv0002.patch 与签名的更新列表不符.c57", "SHA-256 "},
        {"a patch of another release, its CRCs valid", &m_root, 2, serve(kPatch2Path, patch3),
         "下载失败: pv0002.patch 与签名的更新列表不符.c57", "the host announces " + std::to_string(patch3.size())},
        {"a changed list without a new signature", &m_root, 2,
         both(serve(kListPath, swappedList), serve(kPatch2Path, patch3)), "更新列表的签名无效.c51",
         "the signature does not verify with the trusted key"},
        {"a signature by another key", &m_root, 2, serve(kSignaturePath, otherKeysSignature), "更新列表的签名无效.c51",
         "the signature does not verify with the trusted key"},
        {"a missing signature", &m_root, 2, serve(kSignaturePath, std::nullopt), "无法得到更新列表的签名.c50",
         "the host gives none: status 404 Not Found (http://"},
        {"an older signed list", &m_root, 2,
         both(serve(kListPath, m_olderList), serve(kSignaturePath, m_olderSignature)), "更新列表比上次接受的旧.c54",
         "Serial 1 is below 2"},
        {"an expired list", &m_root, 2, both(serve(kListPath, expiredList), serve(kSignaturePath, expiredSignature)),
         "更新列表已过期.c55", "the list expired at 2021-06-30T00:00:00Z"},
        {"a launcher file swapped", &m_launcherRoot, 3, serve(kLauncherPath, NoiseBytes(30000, 78)),
         "下载失败: new_updater.exe 与签名的更新列表不符.c59", "SHA-256 "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.attack);
        CNginxServer host(*row.root);
        CScriptedHttpServer proxy(m_work / "nothing");
        proxy.ForwardTo(host.Host(), row.rewrite);
        std::string game = m_work / "game";
        CopyFolder(m_installation, game);
        platform::WriteProfileString(game + "/Version.ini", "Version", "AcceptedSerial",
                                     std::to_string(row.acceptedSerial));
        const std::map<std::string, std::string> before = GameFiles(game);

        CommandResult run = Update(game, proxy.Host());
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("Velmor Updater: " + row.text + "\n"), std::string::npos) << run.output;
        std::string last = run.output.substr(run.output.rfind('\n', run.output.size() - 2) + 1);
        EXPECT_EQ(last.rfind("velmor update: " + row.text + ": " + row.reason, 0), 0u) << last;
        EXPECT_EQ(DescribeDifference(before, GameFiles(game)), "");
        EXPECT_FALSE(testsupport::Exists(m_record)) << "nothing is started";
    }
}

}  // namespace
}  // namespace e2e
