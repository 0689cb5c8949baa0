// Runs of the worker in a game folder that trusts a key (velmor.pub) against the
// scripted patch host: a signed release applies, and every list or file the
// signed list does not vouch for ends the run with its text, deletes what was
// downloaded and changes nothing else.
#include <algorithm>
#include <filesystem>
#include <functional>

#include "engine/records/PatchHost.h"
#include "engine/records/ReleaseIntegrity.h"
#include "engine/records/ResumeRecord.h"
#include "platform/Ed25519Key.h"
#include "platform/ProfileFile.h"
#include "tests/engine/EngineTest.h"

namespace enginetest {
namespace {

using platform::CEd25519Key;
using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::WriteFile;

// The published list and its detached signature, side by side on the host.
constexpr const char* kList = "/velmor/UpdateVersion.ini";
constexpr const char* kSignature = "/velmor/UpdateVersion.ini.sig";

// Where each numbered patch archive lives on the host; locally the tests expect names like
// pv0006.patch.
std::string PatchPath(uint32_t number) { return "/velmor/patch/" + PatchFileName(number); }

// A patch archive by Info-ZIP that writes one loose file.
std::string ZipOf(const std::string& name, const std::string& content) {
    // Staged in a throwaway folder so only the named file goes into the archive.
    testsupport::CTempFolder stage;
    WriteFile(stage / name, content);
    // EXPECT rather than ASSERT because the function returns a value; a failed zip leaves the test
    // failing but still running.
    EXPECT_EQ(testsupport::RunShell("cd " + stage.Path() + " && zip -q -X patch.zip " + name), 0);
    return ReadFile(stage / "patch.zip");
}

// What a publisher signs: [Version], then [Integrity] over files of the host.
struct SignedList {
    // CRLF endings as the publisher's tools write them; with patch 5 installed this list calls for
    // patches 6 and 7.
    std::string version = "[Version]\r\nCheckVersion=2\r\nUpdaterVersion=9\r\nPatchFileVersion=7\r\n";
    // Matches the AcceptedSerial=4 that several tests install, so the default list is not older
    // than what was accepted.
    uint64_t serial = 4;
    // Left empty, the list carries no expiry.
    std::optional<int64_t> expires;
    // Each entry is hashed from the host file when ListText runs, not when it is published.
    std::vector<std::pair<std::string, std::string>> listed;  // [Integrity] name, host path
};

class GuardedRunTest : public CEngineTest {
protected:
    GuardedRunTest() {
        // Placing the public PEM in the game folder is what makes the run demand a signed list.
        WriteFile(m_folder / "velmor.pub", m_key.PublicPem());
        Installed(5);
        InstallRecordingGame();
        Publish(PatchPath(6), ZipOf("six.txt", "patch six"));
        Publish(PatchPath(7), ZipOf("seven.txt", "patch seven"));
        // Asked for only if a refused list let the run go on to another host.
        m_run.Defaults.DefaultPatchHost = m_fallback.Host();
        TakeRun();
    }

    void Installed(uint32_t version, const std::string& more = "") {
        WriteLocalRecord("[Version]\r\nCheckVersion=2\r\nCurrentVersion=" + std::to_string(version) + "\r\n" + more);
    }
    // The list's bytes, as the publisher's tools write them.
    std::string ListText(const SignedList& list) {
        ReleaseIntegrity integrity;
        integrity.serial = list.serial;
        integrity.expires = list.expires;
        for (const auto& [name, path] : list.listed) {
            // Hashes the bytes on the host at this moment, so a file changed after PublishSigned
            // no longer matches its entry.
            std::string bytes = ReadFile(m_hostFolder.Path() + path);
            integrity.files.push_back({name, *platform::Sha256Of(bytes), bytes.size()});
        }
        return WithIntegritySection(list.version, integrity);
    }
    // Publishes the list and its signature by `key`.
    void PublishSigned(const SignedList& list, const CEd25519Key* key = nullptr) {
        std::string text = ListText(list);
        PublishList(text);
        // Signs exactly the text that was published; without `key` the trusted m_key signs.
        Publish(kSignature, *(key ? key : &m_key)->Sign(text));
    }
    SignedList BothPatches() const {
        SignedList list;
        list.listed = {{"pv0006", PatchPath(6)}, {"pv0007", PatchPath(7)}};
        return list;
    }
    std::string Record(const char* key) const {
        return platform::GetProfileString(m_folder / "Version.ini", "Version", key);
    }
    size_t FirstRequest(const std::string& path) const {
        std::vector<testsupport::HttpRequestRecord> requests = m_pServer->Requests();
        auto found = std::find_if(requests.begin(), requests.end(), [&](const auto& r) { return r.path == path; });
        // If no request has the path, the result is requests.size(), which compares as coming
        // after every real request.
        return static_cast<size_t>(found - requests.begin());
    }
    size_t LastRequest(const std::string& path) const {
        std::vector<testsupport::HttpRequestRecord> requests = m_pServer->Requests();
        auto found = std::find_if(requests.rbegin(), requests.rend(), [&](const auto& r) { return r.path == path; });
        // Converts the reverse distance to a forward index: with 5 requests and a match at rbegin,
        // 5 - 1 - 0 = 4.
        return requests.size() - 1 - static_cast<size_t>(found - requests.rbegin());
    }
    // Runs a fresh worker, as a new start of the launcher would, and expects it
    // to end with `text` in the status line and a box, `reason` in its detail,
    // nothing started and the game folder as it was.
    void ExpectRefusal(const std::string& text, const std::string& reason) {
        // Snapshot of every file in the game folder, compared after the run to prove nothing
        // changed.
        std::map<std::string, std::string> before = testsupport::ReadFolder(m_folder.Path());
        // Cleared so only this run's message boxes and close requests are counted.
        m_window.ClearCalls();
        // A fresh patcher, so no state from m_pPatcher or an earlier row carries over.
        CHttpPatcher patcher(m_surface);
        patcher.SetUpdateRun(m_run);
        EXPECT_FALSE(patcher.Run());
        EXPECT_EQ(StatusText(), text);
        EXPECT_EQ(m_window.MessageBoxTexts(), std::vector<std::string>{text});
        // Matched as a substring, so `reason` can be just the telling part of the detail.
        EXPECT_NE(patcher.FailureDetail().find(reason), std::string::npos) << patcher.FailureDetail();
        // An empty description means no file was added, removed or changed.
        EXPECT_EQ(testsupport::DescribeDifference(before, testsupport::ReadFolder(m_folder.Path())), "");
        EXPECT_EQ(m_window.CloseRequests(), 0);
        EXPECT_FALSE(Exists(m_folder / "game-arguments")) << "nothing is started";
    }

    CEd25519Key m_key = *CEd25519Key::Generate();
    CEd25519Key m_otherKey = *CEd25519Key::Generate();
    testsupport::CTempFolder m_fallbackFolder;
    testsupport::CScriptedHttpServer m_fallback{m_fallbackFolder.Path()};
};

// The sizes come from the list: no patch is asked for before its own download.
TEST_F(GuardedRunTest, ASignedReleaseAppliesWithTheSizesOfItsList) {
    PublishSigned(BothPatches());
    EXPECT_TRUE(m_pPatcher->Run());
    EXPECT_EQ(StatusText(), "更新完毕");
    EXPECT_EQ(GameArguments(), "start game");
    EXPECT_EQ(ReadFile(m_folder / "six.txt"), "patch six");
    EXPECT_EQ(ReadFile(m_folder / "seven.txt"), "patch seven");
    EXPECT_EQ(Record("CurrentVersion"), "7");
    EXPECT_EQ(Record("AcceptedSerial"), "4");
    for (const char* left : {"UpdateVersion.ini", "UpdateVersion.ini.sig", "pv0006.patch", "pv0007.patch"})
        EXPECT_FALSE(Exists(m_folder / left)) << left;
    // The signature is fetched only after the list has been fully fetched.
    EXPECT_GT(FirstRequest(kSignature), LastRequest(kList));
    // Patch 7 is not requested until patch 6's last request.
    EXPECT_GT(FirstRequest(PatchPath(7)), LastRequest(PatchPath(6)));
    for (const testsupport::HttpRequestRecord& request : m_pServer->Requests())
        EXPECT_EQ(request.method, "GET") << request.path << ": no size is asked for";
    EXPECT_EQ(m_pServer->RequestCount(PatchPath(6)), 1);
    // The received total equals the two archives' sizes, so each was downloaded exactly once.
    EXPECT_EQ(static_cast<size_t>(m_pPatcher->Transfer().TotalReceived()),
              ReadFile(m_hostFolder / PatchPath(6)).size() + ReadFile(m_hostFolder / PatchPath(7)).size());
    EXPECT_TRUE(m_pPatcher->Guard().IsOn());
}

// Without velmor.pub a signed host is served as an unsigned one: the signature
// is never asked for, nothing is recorded of it, nothing is hashed.
TEST_F(GuardedRunTest, WithoutTheKeyFileNothingIsChecked) {
    std::filesystem::remove(m_folder / "velmor.pub");
    SignedList list = BothPatches();
    // An empty [Integrity] and a signature by the untrusted key would both be refused if anything
    // were checked.
    list.listed.clear();
    PublishSigned(list, &m_otherKey);
    EXPECT_TRUE(m_pPatcher->Run());
    EXPECT_EQ(StatusText(), "更新完毕");
    EXPECT_EQ(m_pServer->RequestCount(kSignature), 0);
    EXPECT_EQ(Record("AcceptedSerial"), "");
    EXPECT_FALSE(m_pPatcher->Guard().IsOn());
    // No digest on the transfer shows nothing was hashed.
    EXPECT_FALSE(m_pPatcher->Transfer().Digest());
}

TEST_F(GuardedRunTest, EveryRefusedListEndsTheRunWithItsTextAndNoOtherHostIsAsked) {
    struct Row {
        const char* name;
        std::function<void()> publish;
        const char* text;
        std::string reason;
    };
    // Each row breaks one thing in a list that was valid just before, and names the status text
    // and the detail it must cause.
    const Row rows[] = {
        {"no signature", [&] { std::filesystem::remove(m_hostFolder / kSignature); }, "无法得到更新列表的签名.c50",
         "the host gives none: status 404 Not Found (" + m_pServer->Url(kSignature) + ")"},
        {"an error page as large as a file", [&] { Publish(kSignature, std::string(5000, 's')); },
         "无法得到更新列表的签名.c50", "announces 5000 bytes, which is no signature"},
        {"a signature of another size", [&] { Publish(kSignature, std::string(63, 's')); }, "更新列表的签名无效.c51",
         "the signature is 63 bytes, not 64"},
        {"a signature by another key", [&] { PublishSigned(BothPatches(), &m_otherKey); }, "更新列表的签名无效.c51",
         "does not verify with the trusted key"},
        {"a list changed after it was signed",
         [&] { PublishList(ReadFile(m_hostFolder / kList) + "[Version]\r\nPatchFileVersion=6\r\n"); },
         "更新列表的签名无效.c51", "does not verify with the trusted key"},
        {"no [Integrity]",
         [&] {
             std::string text = BothPatches().version;
             PublishList(text);
             Publish(kSignature, *m_key.Sign(text));
         },
         "更新列表没有校验信息.c52", "the list has no [Integrity] section"},
        {"an [Integrity] without Serial",
         [&] {
             std::string text = BothPatches().version + "[Integrity]\r\npv0006=" + std::string(64, 'a') + " 10\r\n";
             PublishList(text);
             Publish(kSignature, *m_key.Sign(text));
         },
         "更新列表的校验信息有误.c53", "[Integrity] has no Serial"},
        {"an older list",
         [&] {
             SignedList list = BothPatches();
             list.serial = 3;
             PublishSigned(list);
         },
         "更新列表比上次接受的旧.c54", "Serial 3 is below 4"},
        {"an expired list",
         [&] {
             SignedList list = BothPatches();
             list.expires = ParseUtcTime("2020-01-01T00:00:00Z");
             PublishSigned(list);
         },
         "更新列表已过期.c55", "the list expired at 2020-01-01T00:00:00Z"},
    };
    // AcceptedSerial=4 is what makes the row with serial 3 an older list.
    Installed(5, "AcceptedSerial=4\r\n");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Republishing a valid list and signature first undoes what the previous row broke.
        PublishSigned(BothPatches());
        row.publish();
        ExpectRefusal(row.text, row.reason);
        // The run must stop before any patch is fetched, and the fallback host must stay
        // untouched, so a refused list is not retried elsewhere.
        EXPECT_EQ(m_pServer->RequestCount(PatchPath(6)), 0);
        EXPECT_TRUE(m_fallback.Requests().empty());
    }
}

TEST_F(GuardedRunTest, AKeyFileWithoutAPublicKeyRefusesTheRunBeforeAnyRequest) {
    struct Row {
        const char* name;
        std::string keyFile;
        std::string reason;
    } rows[] = {
        {"no key in it", "not a key\n", "velmor.pub: "},
        {"a secret key", m_key.SecretPem(), "velmor.pub: holds a secret key"},
    };
    // A valid list is on the host, so only the key file can cause the refusal.
    PublishSigned(BothPatches());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WriteFile(m_folder / "velmor.pub", row.keyFile);
        ExpectRefusal("无法读取信任的密钥.c49", row.reason);
        // The key file is read before anything is asked of the host.
        EXPECT_TRUE(m_pServer->Requests().empty());
    }
}

TEST_F(GuardedRunTest, TheSerialLastAcceptedOnlyGrows) {
    // With 7 installed and the list at 7 nothing is downloaded, so each run only checks and
    // records the serial.
    Installed(7);
    // Replaced so that a successful run starts no program.
    m_surface.SetProgramRunner([](const std::string&) { return platform::ProgramStart{}; });
    // Serial 4 twice shows an equal serial is accepted again; 9 shows the record moves up.
    for (uint64_t serial : {4, 4, 9}) {
        SignedList list = BothPatches();
        list.serial = serial;
        PublishSigned(list);
        CHttpPatcher patcher(m_surface);
        patcher.SetUpdateRun(m_run);
        EXPECT_TRUE(patcher.Run()) << serial;
        EXPECT_EQ(Record("AcceptedSerial"), std::to_string(serial));
    }
}

TEST_F(GuardedRunTest, EachDownloadTheListDoesNotVouchForIsDeletedAndEndsTheRun) {
    struct Row {
        const char* name;
        std::function<void()> publish;
        const char* text;
        std::string reason;
        const char* downloaded;  // the local file that must be gone
    };
    // UpdaterVersion=10 is above the default 9, so a run with this list also downloads a new
    // launcher.
    const std::string launcherList = "[Version]\r\nCheckVersion=2\r\nUpdaterVersion=10\r\nPatchFileVersion=7\r\n";
    Publish("/velmor/new_updater.exe", "the new launcher");
    Publish("/velmor/test_updater.exe", "the test launcher");
    const Row rows[] = {
        {"a patch the list does not name",
         [&] {
             SignedList list = BothPatches();
             // Drops the pv0006 entry, leaving only pv0007 listed.
             list.listed.erase(list.listed.begin());
             PublishSigned(list);
         },
         "下载失败: pv0006.patch 不在签名的更新列表中.c56", "(Serial 4) does not list pv0006", "pv0006.patch"},
        {"a patch of another size",
         [&] {
             SignedList list = BothPatches();
             // The pv0006 entry is hashed from patch 7's archive, so its size no longer matches
             // what the host serves.
             list.listed[0].second = PatchPath(7);
             PublishSigned(list);
         },
         "下载失败: pv0006.patch 与签名的更新列表不符.c57", "the host announces ", "pv0006.patch"},
        {"a patch changed after signing",
         [&] {
             PublishSigned(BothPatches());
             std::string patch = ReadFile(m_hostFolder / PatchPath(6));
             // Flips one bit in the middle: same size, different SHA-256.
             patch[patch.size() / 2] ^= 0x20;
             Publish(PatchPath(6), patch);
         },
         "下载失败: pv0006.patch 与签名的更新列表不符.c57", "where the list says", "pv0006.patch"},
        {"a launcher the list does not name",
         [&] {
             SignedList list = BothPatches();
             list.version = launcherList;
             PublishSigned(list);
         },
         "下载失败: new_updater.exe 不在签名的更新列表中.c58", "does not list new_updater.exe", "new_updater.exe"},
        {"a launcher swapped",
         [&] {
             SignedList list = BothPatches();
             list.version = launcherList;
             list.listed.push_back({"new_updater.exe", "/velmor/new_updater.exe"});
             PublishSigned(list);
             Publish("/velmor/new_updater.exe", "the bad launcher");
         },
         "下载失败: new_updater.exe 与签名的更新列表不符.c59", "SHA-256 ", "new_updater.exe"},
        {"the test channel's launcher not listed",
         [&] {
             SignedList list = BothPatches();
             list.version = launcherList;
             list.listed.push_back({"new_updater.exe", "/velmor/new_updater.exe"});
             PublishSigned(list);
             // The test-channel file makes the run fetch test_updater.exe, which the list does not
             // name; it is saved locally as new_updater.exe.
             WriteFile(m_folder / "UpdateVersion-qrx-.ini", "[Version]\r\n");
         },
         "下载失败: test_updater.exe 不在签名的更新列表中.c58", "does not list test_updater.exe", "new_updater.exe"},
    };
    Installed(5, "AcceptedSerial=4\r\n");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Restores the launcher that the "a launcher swapped" row overwrote.
        Publish("/velmor/new_updater.exe", "the new launcher");
        row.publish();
        ExpectRefusal(row.text, row.reason);
        EXPECT_FALSE(Exists(m_folder / row.downloaded));
        // Patch 7 is never asked for, because the run ends at the first refused download.
        EXPECT_EQ(m_pServer->RequestCount(PatchPath(7)), 0);
        // Removed so the test channel affects only its own row.
        std::filesystem::remove(m_folder / "UpdateVersion-qrx-.ini");
    }
}

// A signed patch cut off by the host continues where it stopped, and the whole
// file's SHA-256 still decides, the kept bytes hashed with the rest. Kept bytes
// changed on disk meanwhile fail it (c57) before anything is unpacked; the file
// goes with its side file, and the next download starts from the first byte.
TEST_F(GuardedRunTest, AContinuedPatchIsProvedByTheWholeFilesHash) {
    // Large enough for the archive to be cut partway through its body.
    const std::string content = Patterned(300000);
    Publish(PatchPath(6), ZipOf("six.bin", content));
    const std::string archive = ReadFile(m_hostFolder / PatchPath(6));
    // An ETag and range support let a cut download be continued rather than restarted.
    m_pServer->SetETag(PatchPath(6), "\"six-1\"");
    m_pServer->ServeRanges(PatchPath(6));
    PublishSigned(BothPatches());
    const std::string local = m_folder / "pv0006.patch";
    auto runFresh = [&] {
        CHttpPatcher patcher(m_surface);
        patcher.SetUpdateRun(m_run);
        return patcher.Run();
    };
    auto cutAt = [&](size_t count) {
        // The server ends the next body of this patch after `count` bytes; the resume record must
        // keep exactly that many.
        m_pServer->EndNextBodyAfter(PatchPath(6), count);
        EXPECT_FALSE(runFresh());
        EXPECT_EQ(StatusText(), "下载失败Ex: ,18,6 c23-1");
        std::optional<SResumeRecord> kept = ReadResumeRecord(local);
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->kept, static_cast<int64_t>(count));
    };
    auto lastGet = [&] { return m_pServer->Requests()[LastRequest(PatchPath(6))]; };

    cutAt(archive.size() / 2);
    std::string kept = ReadFile(local);
    // Damages kept bytes on disk without changing their count.
    kept[kept.size() / 2] ^= 0x40;
    WriteFile(local, kept);
    EXPECT_FALSE(runFresh());
    EXPECT_EQ(StatusText(), "下载失败: pv0006.patch 与签名的更新列表不符.c57");
    // The continuation asks from the kept size onward, so only hashing the whole file can catch
    // the damage.
    EXPECT_NE(lastGet().rawHeader.find("\r\nRange: bytes=" + std::to_string(kept.size()) + "-\r\n"), std::string::npos)
        << "the damaged bytes were continued, not fetched again";
    // The patch and its side file are gone, nothing was unpacked and the installed version is
    // still 5.
    EXPECT_FALSE(Exists(local));
    EXPECT_FALSE(Exists(ResumeRecordPath(local)));
    EXPECT_FALSE(Exists(m_folder / "six.bin"));
    EXPECT_EQ(Record("CurrentVersion"), "5");

    // The second cut is at a third of the archive; because nothing was kept after the refusal, its
    // request carries no Range.
    cutAt(archive.size() / 3);
    EXPECT_EQ(lastGet().rawHeader.find("Range:"), std::string::npos) << "after a refusal the patch starts anew";
    EXPECT_TRUE(ReadFile(local) == archive.substr(0, archive.size() / 3));
    EXPECT_TRUE(runFresh());
    EXPECT_EQ(lastGet().status, "206 Partial Content");
    // E.g. for an archive of N bytes, the final body holds N - N/3 bytes.
    EXPECT_EQ(lastGet().bodyBytes, archive.size() - archive.size() / 3) << "exactly the missing bytes";
    EXPECT_TRUE(ReadFile(m_folder / "six.bin") == content);
    EXPECT_EQ(Record("CurrentVersion"), "7");
    // A completed download leaves no side file.
    EXPECT_FALSE(Exists(ResumeRecordPath(local)));
}

// The test channel's values still choose, but only among what the signed list
// lists: its launcher, and patches up to the last one listed.
TEST_F(GuardedRunTest, TheTestChannelSelectsOnlyWhatTheSignedListLists) {
    Publish("/velmor/test_updater.exe", "the test launcher");
    SignedList list = BothPatches();
    // The signed list stops at patch 6; patch 7 is still listed in [Integrity] at this point.
    list.version = "[Version]\r\nCheckVersion=2\r\nUpdaterVersion=9\r\nPatchFileVersion=6\r\n";
    list.listed.push_back({"test_updater.exe", "/velmor/test_updater.exe"});
    PublishSigned(list);
    // The test channel raises UpdaterVersion to 12, which selects test_updater.exe, a file the
    // list names.
    WriteFile(m_folder / "UpdateVersion-qrx-.ini", "[Version]\r\nUpdaterVersion=12\r\n");
    EXPECT_TRUE(m_pPatcher->Run());
    // The recorded arguments show the run handed over to the new launcher rather than the game.
    EXPECT_EQ(GameArguments(), "new updater");
    EXPECT_EQ(ReadFile(m_folder / "new_updater.exe"), "the test launcher");

    std::filesystem::remove(m_folder / "game-arguments");
    // Index 1 is the pv0007 entry, leaving the list vouching for no patch past 6.
    list.listed.erase(list.listed.begin() + 1);  // pv0007
    PublishSigned(list);
    // The test channel now asks for patch 7, beyond the last patch the list names.
    WriteFile(m_folder / "UpdateVersion-qrx-.ini", "[Version]\r\nPatchFileVersion=7\r\n");
    CHttpPatcher patcher(m_surface);
    patcher.SetUpdateRun(m_run);
    EXPECT_FALSE(patcher.Run());
    // Patch 6 is applied before the run reaches patch 7 and stops there.
    EXPECT_EQ(Record("CurrentVersion"), "6") << "patch 6 is listed and applies";
    EXPECT_EQ(StatusText(), "下载失败: pv0007.patch 不在签名的更新列表中.c56");
    // The unlisted patch is refused before any request for it is made.
    EXPECT_EQ(m_pServer->RequestCount(PatchPath(7)), 0);
    EXPECT_FALSE(Exists(m_folder / "game-arguments"));
}

}  // namespace
}  // namespace enginetest
