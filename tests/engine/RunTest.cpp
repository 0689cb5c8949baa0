// Whole runs of the worker against the scripted patch host: the outcomes of a
// run that end before a patch is applied, the fallback host, the handover and
// the stop.
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "engine/records/PatchHost.h"
#include "platform/ProfileFile.h"
#include "tests/engine/EngineTest.h"
#include "tests/support/WaitUntil.h"

namespace enginetest {
namespace {

using testsupport::Exists;
using testsupport::HttpFault;
using testsupport::ReadFile;

// Path on the scripted host where the published list is served; faults and headers for the list
// are keyed on it, and m_pServer->Url(kList) gives the URL that failure texts are expected to end
// with.
constexpr const char* kList = "/velmor/UpdateVersion.ini";

// Fixture helpers that write the local record and publish the list and patches on the scripted
// host; each test then drives either m_pPatcher or a fresh CHttpPatcher built on the same surface.
class RunTest : public CEngineTest {
protected:
    // Always writes CheckVersion=2 and adds the StartUpdate line only for a non-empty marker, so
    // Installed(5, "UPDATE_START") writes
    // "[Version]\nCheckVersion=2\nCurrentVersion=5\nStartUpdate=UPDATE_START\n" and Installed(5)
    // leaves the marker out.
    void Installed(uint32_t version, const std::string& marker = "") {
        std::string record = "[Version]\nCheckVersion=2\nCurrentVersion=" + std::to_string(version) + "\n";
        if (!marker.empty()) record += "StartUpdate=" + marker + "\n";
        WriteLocalRecord(record);
    }
    // Builds a list with all three keys in [Version]; leaving one out needs PublishList directly,
    // as the rejected-list tests do.
    void Published(uint32_t check, uint32_t updater, uint32_t patch) {
        PublishList("[Version]\nCheckVersion=" + std::to_string(check) + "\nUpdaterVersion=" + std::to_string(updater) +
                    "\nPatchFileVersion=" + std::to_string(patch) + "\n");
    }
    // The body is `size` copies of the letter 'a' + number, so each patch has its own content;
    // patch 6 is later requested as "/velmor/patch/pv0006.patch".
    void PublishPatch(uint32_t number, size_t size) {
        Publish("/velmor/patch/" + PatchFileName(number), std::string(size, static_cast<char>('a' + number)));
    }
    // Exact match against any recorded text, not a substring search.
    bool Contains(const std::vector<std::string>& texts, const std::string& text) const {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    // Waits (bounded) until the host has seen `count` requests for a path.
    bool WaitForRequests(const std::string& path, int count) const {
        // Returns false if the count is not reached within ten seconds, so callers ASSERT on it
        // rather than wait forever.
        return testsupport::WaitUntil([&] { return m_pServer->RequestCount(path) >= count; }, std::chrono::seconds(10));
    }
    // A run that ends without success must neither ask the window to close nor leave the
    // game-arguments file that a started game or launcher would have written.
    void ExpectWindowStaysOpen() {
        EXPECT_EQ(m_window.CloseRequests(), 0);
        EXPECT_FALSE(Exists(m_folder / "game-arguments"));
    }
};

// No Installed call, so there is no local record: the run fails before any request and writes no
// Version.ini.
TEST_F(RunTest, InvalidLocalRecordAsksForANewClient) {
    EXPECT_FALSE(m_pPatcher->Run());
    EXPECT_EQ(m_window.MessageBoxTexts(),
              std::vector<std::string>{"版本有误.请在官方主页上下载新的客户端重新安装.c20"});
    EXPECT_EQ(StatusText(), "请安装新的客户端.c20");
    EXPECT_TRUE(m_pServer->Requests().empty());
    EXPECT_FALSE(Exists(m_folder / "Version.ini")) << "nothing is written";
    ExpectWindowStaysOpen();
}

// A stop requested before Run leaves both the window and the host untouched.
TEST_F(RunTest, StopBeforeTheRunDoesNothing) {
    Installed(5);
    m_pPatcher->RequestStop();
    m_pPatcher->Run();
    EXPECT_TRUE(m_window.Calls().empty());
    EXPECT_TRUE(m_pServer->Requests().empty());
}

// PatchFileVersion 8 is ahead of the installed 5, yet with CheckVersion 1 no patch is requested,
// no copy of the list is kept and the transfer counts no total.
TEST_F(RunTest, NothingPublishedClosesAndStartsTheGame) {
    Installed(5);
    InstallRecordingGame();
    Published(1, 9, 8);
    EXPECT_TRUE(m_pPatcher->Run());
    EXPECT_EQ(StatusText(), "完毕");
    EXPECT_EQ(m_window.CloseRequests(), 1);
    EXPECT_EQ(GameArguments(), "start game");
    EXPECT_EQ(m_pServer->RequestCount("/velmor/patch/pv0006.patch"), 0);
    EXPECT_FALSE(Exists(m_folder / "UpdateVersion.ini"));
    EXPECT_FALSE(m_pPatcher->Transfer().CountsTotal());
}

// The chosen host is unreachable and the default host is the working server, so the run succeeds
// only through the second attempt.
TEST_F(RunTest, ChosenHostUnreachableButTheDefaultHostAnswers) {
    Installed(5);
    InstallRecordingGame();
    Published(0, 9, 5);
    std::string serverHost = m_pServer->Host();
    m_run.Defaults.DefaultPatchHost = serverHost;
    m_run.SetPatchHost(DeadHost());
    TakeRun();
    EXPECT_TRUE(m_pPatcher->Run());
    std::vector<std::string> boxes = m_window.MessageBoxTexts();
    // Exactly one box, from the first attempt; its text is then expected as the URL in the
    // detailed status.
    ASSERT_EQ(boxes.size(), 1u) << "the request of the first attempt";
    EXPECT_EQ(m_pPatcher->UpdateRun().CurrentPatchHost.Text(), serverHost);
    EXPECT_EQ(StatusText(), "完毕");
    // The first attempt's failure stays in view, with its cause and URL, until
    // the default host's list is asked for.
    std::vector<std::string> statuses = m_window.Texts(ESurfaceControl::Status);
    // The first-attempt failure must be followed directly by its detailed form and then by the
    // default host's request status, in that order.
    auto failure = std::find(statuses.begin(), statuses.end(), "下载失败: 无法得到文件信息.c25");
    ASSERT_NE(failure, statuses.end());
    // boxes[0] is appended after the cause, so the box text and the status name the same URL.
    EXPECT_EQ(*(failure + 1), "下载失败: 无法得到文件信息.c25: " + boxes[0]);
    EXPECT_EQ(*(failure + 2), "正在接受文件中") << "then the default host's list";
    EXPECT_EQ(GameArguments(), "start game");
}

// Whatever the chosen host's list failed on, the run shows it, naming the cause
// and the URL, before it asks the default host, whose list it then uses.
TEST_F(RunTest, QuietFirstListFailureIsShownBeforeTheDefaultHostIsAsked) {
    // A second host served from its own folder, whose valid list has PatchFileVersion 5, equal to
    // the installed version, so nothing is patched.
    testsupport::CTempFolder defaultRoot;
    testsupport::WriteFile(defaultRoot / "velmor/UpdateVersion.ini",
                           "[Version]\nCheckVersion=1\nUpdaterVersion=9\nPatchFileVersion=5\n");
    testsupport::CScriptedHttpServer defaultHost(defaultRoot.Path());
    m_run.Defaults.DefaultPatchHost = defaultHost.Host();
    // Each case breaks the chosen host's list in another way; `shown` is a prefix of the status
    // expected before the default host is asked.
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string shown;  // "URL" stands for the chosen host's list URL
    } cases[] = {
        {"an error page as the list", [&] { PublishList("<html><body>maintenance</body></html>"); },
         "下载失败: Read Profilec08: the list has no UpdaterVersion and no PatchFileVersion in section [Version] "
         "(URL)"},
        {"a compressed list",
         [&] {
             // A valid list, but the Content-Encoding header must make the run reject it.
             Published(2, 9, 8);
             m_pServer->AddHeader(kList, "Content-Encoding: gzip");
         },
         "下载失败: 无法打开服务器文件.c30: Content-Encoding gzip: the host sends the file encoded, not as it was "
         "published (URL)"},
        {"a list cut short",
         [&] {
             Published(2, 9, 8);
             // The list from Published(2, 9, 8) is 61 bytes (10 + 15 + 17 + 19 per line), the
             // total in the expected text; the Truncated fault closes the connection after 30.
             m_pServer->SetFault(kList, HttpFault::Truncated);
         },
         "下载失败: ReadFile UpdateVersionc07: The server closed the connection after 30 of 61 bytes (URL)"},
        {"a patch host that is no host", [&] { m_run.SetPatchHost("http://" + m_pServer->Host() + "/velmor/"); },
         "下载失败: 无法得到文件信息.c25: the patch host 'http://HOST/velmor/' is a URL with a path"},
    };
    // The server, patcher, game arguments and window calls are rebuilt per case, so a fault or
    // header from one case cannot reach the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Faults and headers are held by the server object, so a new server drops the previous
        // case's ones while the host folder is reused.
        m_pServer = std::make_unique<testsupport::CScriptedHttpServer>(m_hostFolder.Path());
        m_run.SetPatchHost(m_pServer->Host());
        Installed(5);
        InstallRecordingGame();
        // Removed so that GameArguments at the end reflects only this case's start.
        std::remove((m_folder / "game-arguments").c_str());
        c.arrange();
        CHttpPatcher patcher(m_surface);
        patcher.SetUpdateRun(m_run);
        // Cleared so that the status search below sees only this case's texts.
        m_window.ClearCalls();
        EXPECT_TRUE(patcher.Run());
        std::string shown = c.shown;
        // at + 1 skips the "(" and 3 replaces just "URL", keeping both parentheses around the real
        // list URL.
        if (size_t at = shown.find("(URL)"); at != std::string::npos) shown.replace(at + 1, 3, m_pServer->Url(kList));
        // Only the last case uses HOST; it becomes the server's host so the expected text matches
        // the rejected patch host.
        if (size_t at = shown.find("HOST"); at != std::string::npos) shown.replace(at, 4, m_pServer->Host());
        std::vector<std::string> statuses = m_window.Texts(ESurfaceControl::Status);
        // starts_with, because the status may carry more text after the expected part.
        auto report = std::find_if(statuses.begin(), statuses.end(),
                                   [&](const std::string& status) { return status.starts_with(shown); });
        ASSERT_NE(report, statuses.end()) << testing::PrintToString(statuses);
        // Counted only after the report, and exactly once: the default host is asked after the
        // failure is shown, not before.
        EXPECT_EQ(std::count(report + 1, statuses.end(), "正在接受文件中"), 1) << "the default host asked after it";
        EXPECT_EQ(patcher.UpdateRun().CurrentPatchHost.Text(), defaultHost.Host());
        EXPECT_EQ(StatusText(), "完毕");
        EXPECT_EQ(GameArguments(), "start game");
    }
}

// Both attempts fail, one box each, and the current host still reports the chosen one rather than
// the default.
TEST_F(RunTest, BothHostsUnreachableLeavesTheSecondFailure) {
    Installed(5);
    m_run.SetPatchHost(DeadHost());
    TakeRun();
    EXPECT_FALSE(m_pPatcher->Run());
    EXPECT_EQ(StatusText(), "下载失败: 无法得到文件信息.c25");
    EXPECT_EQ(m_window.MessageBoxTexts().size(), 2u);
    EXPECT_EQ(m_pPatcher->UpdateRun().CurrentPatchHost.Text(), DeadHost());
    ExpectWindowStaysOpen();
}

// The same server is both hosts, so the truncated list is requested once per attempt and the final
// status carries only the short cause, the bytes and URL going to FailureDetail.
TEST_F(RunTest, ListDownloadFailingOnBothHosts) {
    Installed(5);
    Published(2, 9, 8);
    m_pServer->SetFault(kList, HttpFault::Truncated);
    m_run.Defaults.DefaultPatchHost = m_pServer->Host();
    TakeRun();
    EXPECT_FALSE(m_pPatcher->Run());
    EXPECT_EQ(StatusText(), "下载失败: ReadFile UpdateVersionc07");
    EXPECT_EQ(m_pPatcher->FailureDetail(),
              "The server closed the connection after 30 of 61 bytes (" + m_pServer->Url(kList) + ")");
    EXPECT_EQ(m_pServer->RequestCount(kList), 2) << "one request each attempt";
    ExpectWindowStaysOpen();
}

// Both hosts return the same page without the keys, so the second attempt fails the same way and
// no local copy of the list is kept.
TEST_F(RunTest, ListWithoutItsKeysOnBothHosts) {
    Installed(5);
    PublishList("<html><body>maintenance</body></html>");
    m_run.Defaults.DefaultPatchHost = m_pServer->Host();
    TakeRun();
    EXPECT_FALSE(m_pPatcher->Run());
    EXPECT_EQ(StatusText(), "下载失败: Read Profilec08");
    EXPECT_FALSE(Exists(m_folder / "UpdateVersion.ini"));
}

// Ten free bytes are fewer than the 61-byte list, and this failure is shown in the statuses even
// though the first attempt is otherwise quiet about its failures.
TEST_F(RunTest, NoSpaceForTheListIsShownEvenOnTheQuietAttempt) {
    Installed(5);
    Published(2, 9, 8);
    m_surface.SetFreeSpaceQuery([] { return std::optional<uint64_t>(10); });
    EXPECT_FALSE(m_pPatcher->Run());
    EXPECT_TRUE(Contains(m_window.Texts(ESurfaceControl::Status), "您的磁盘空间不足.c06"));
}

// A zero version or a StartUpdate marker, in either letter case, asks for reinstallation; in these
// rows published CheckVersion 2 chooses the c22 box and 0 or 1 the c21 box.
TEST_F(RunTest, LocalVersionZeroAsksForReinstallation) {
    struct Case {
        uint32_t version;
        const char* marker;
        uint32_t publishedCheck;
        const char* box;
    } cases[] = {
        {0, "", 1, "因为强行结束更新等引起的文件破损.请重新安装客户端.c21"},
        {0, "", 2, "因为强行结束更新等引起的文件破损.请重新安装客户端.c22"},
        {5, "UPDATE_START", 2, "因为强行结束更新等引起的文件破损.请重新安装客户端.c22"},
        {5, "update_start", 0, "因为强行结束更新等引起的文件破损.请重新安装客户端.c21"},
    };
    // A fresh patcher and cleared calls per case; Installed overwrites the record each time.
    for (const Case& c : cases) {
        CHttpPatcher patcher(m_surface);
        patcher.SetUpdateRun(m_run);
        m_window.ClearCalls();
        Installed(c.version, c.marker);
        Published(c.publishedCheck, 9, 8);
        EXPECT_FALSE(patcher.Run());
        EXPECT_EQ(StatusText(), "请重新安装客户端.c05") << c.box;
        EXPECT_EQ(m_window.MessageBoxTexts(), std::vector<std::string>{c.box});
        // The run returns false yet counts as done, with the start button left disabled.
        EXPECT_FALSE(m_window.IsEnabled(ESurfaceControl::StartButton));
        EXPECT_TRUE(patcher.IsDone());
        ExpectWindowStaysOpen();
    }
    // Across all four cases no patch was requested.
    EXPECT_EQ(m_pServer->RequestCount("/velmor/patch/pv0001.patch"), 0);
    EXPECT_EQ(m_pServer->RequestCount("/velmor/patch/pv0006.patch"), 0);
}

// UpdaterVersion 10 with the game installed: the new launcher is downloaded and started in place
// of the game, before any patch.
TEST_F(RunTest, NewerLauncherWithTheGameInstalledIsHandedOver) {
    Installed(5);
    InstallRecordingGame();
    Published(2, 10, 8);
    Publish("/velmor/new_updater.exe", std::string(70000, 'U'));
    PublishPatch(6, 100);
    EXPECT_TRUE(m_pPatcher->Run());
    EXPECT_EQ(ReadFile(m_folder / "new_updater.exe"), std::string(70000, 'U'));
    EXPECT_EQ(m_window.CloseRequests(), 1);
    EXPECT_EQ(GameArguments(), "new updater");
    EXPECT_EQ(m_pServer->RequestCount("/velmor/patch/pv0006.patch"), 0);
    // The byte counter ends on the launcher's own 70000 bytes.
    EXPECT_EQ(m_window.Text(ESurfaceControl::ByteCounter), "70000 / 70000") << "the launcher download shows its bytes";
    EXPECT_EQ(m_surface.PatchIndex(), 1u);
    // The pending patch 6 is not applied, so the record keeps version 5.
    EXPECT_EQ(platform::GetProfileString(m_folder / "Version.ini", "Version", "CurrentVersion"), "5");
}

// A local UpdateVersion-qrx-.ini with UpdaterVersion 12 makes the run fetch test_updater.exe,
// stored as new_updater.exe, even though the published list says 9.
TEST_F(RunTest, TestChannelFetchesTheTestLauncherUnderTheSameName) {
    Installed(5);
    InstallRecordingGame();
    Published(2, 9, 8);
    testsupport::WriteFile(m_folder / "UpdateVersion-qrx-.ini", "[Version]\nUpdaterVersion=12\n");
    Publish("/velmor/test_updater.exe", "test launcher");
    EXPECT_TRUE(m_pPatcher->Run());
    EXPECT_EQ(m_pServer->RequestCount("/velmor/new_updater.exe"), 0);
    EXPECT_EQ(ReadFile(m_folder / "new_updater.exe"), "test launcher");
    EXPECT_EQ(GameArguments(), "new updater");
}

// No recording game is installed, so the newer launcher is neither fetched nor flagged, and the
// final status is the failed start.
TEST_F(RunTest, NewerLauncherWithoutTheGameIsIgnored) {
    Installed(5);
    Published(0, 10, 8);
    Publish("/velmor/new_updater.exe", "launcher");
    EXPECT_TRUE(m_pPatcher->Run());
    EXPECT_EQ(m_pServer->RequestCount("/velmor/new_updater.exe"), 0);
    EXPECT_FALSE(m_pPatcher->Records().UpdaterOutdated());
    EXPECT_TRUE(Contains(m_window.Texts(ESurfaceControl::Status), "完毕"));
    // And the game that is not there cannot be started either.
    EXPECT_EQ(StatusText(), "无法启动 Game.exe: 找不到文件.c48");
    ExpectWindowStaysOpen();
}

// The chosen host publishes a newer launcher in a list that is rejected (no
// PatchFileVersion): the default host's list is the one the run uses, and
// nothing of the rejected one, the outdated flag above all, stays.
TEST_F(RunTest, RejectedListLeavesNothingForTheDefaultHostsList) {
    // The chosen list has UpdaterVersion 10 but no PatchFileVersion, while the default host's list
    // says 9.
    Installed(5);
    InstallRecordingGame();
    PublishList("[Version]\nCheckVersion=2\nUpdaterVersion=10\n");
    testsupport::CTempFolder defaultRoot;
    testsupport::WriteFile(defaultRoot / "velmor/UpdateVersion.ini",
                           "[Version]\nCheckVersion=2\nUpdaterVersion=9\nPatchFileVersion=5\n");
    testsupport::CScriptedHttpServer defaultHost(defaultRoot.Path());
    m_run.Defaults.DefaultPatchHost = defaultHost.Host();
    TakeRun();
    bool done = m_pPatcher->Run();
    EXPECT_TRUE(done);
    EXPECT_EQ(m_pPatcher->UpdateRun().CurrentPatchHost.Text(), defaultHost.Host());
    // Both the flag and the version come from the default host's list alone.
    EXPECT_FALSE(m_pPatcher->Records().UpdaterOutdated());
    EXPECT_EQ(m_pPatcher->Records().UpdaterVersion(), 9u);
    EXPECT_EQ(defaultHost.RequestCount("/velmor/new_updater.exe"), 0);
    EXPECT_FALSE(Exists(m_folder / "new_updater.exe"));
    EXPECT_EQ(StatusText(), "完毕");
    EXPECT_EQ(GameArguments(), "start game");
}

// A file the host has not got (its 404 page with a length) ends the run with
// c30, whichever file it is, and nothing of the page is stored or started.
TEST_F(RunTest, EachKindOfFileMissingOnTheHostEndsTheRunWithC30) {
    // Each row makes one file answer NotFound; the launcher row publishes UpdaterVersion 10 so the
    // launcher is actually requested.
    struct Row {
        const char* kind;
        uint32_t updaterVersion;
        const char* missing;
    } rows[] = {
        {"published list", 9, kList},
        {"patch", 9, "/velmor/patch/pv0006.patch"},
        {"launcher", 10, "/velmor/new_updater.exe"},
    };
    // Chosen and default host are the same server, so a missing list fails on both attempts.
    m_run.Defaults.DefaultPatchHost = m_pServer->Host();
    TakeRun();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        CHttpPatcher patcher(m_surface);
        patcher.SetUpdateRun(m_run);
        m_window.ClearCalls();
        Installed(5);
        InstallRecordingGame();
        // PatchFileVersion 6 is one ahead of the installed 5, so the patch row requests pv0006.
        Published(2, row.updaterVersion, 6);
        PublishPatch(6, 3000);
        Publish("/velmor/new_updater.exe", "launcher");
        m_pServer->SetFault(row.missing, HttpFault::NotFound);
        EXPECT_FALSE(patcher.Run());
        // The server is shared by all rows, so the fault is cleared before the next one.
        m_pServer->SetFault(row.missing, HttpFault::None);
        EXPECT_EQ(StatusText(), "下载失败: 无法打开服务器文件.c30");
        EXPECT_TRUE(m_window.MessageBoxTexts().empty());
        // None of the three files is stored from the 404 page.
        for (const char* file : {"UpdateVersion.ini", "pv0006.patch", "new_updater.exe"})
            EXPECT_FALSE(Exists(m_folder / file)) << file;
        EXPECT_EQ(platform::GetProfileString(m_folder / "Version.ini", "Version", "CurrentVersion"), "5");
        ExpectWindowStaysOpen();
    }
}

// A cut-off launcher download fails with c10 and starts nothing.
TEST_F(RunTest, FailedLauncherDownloadKeepsTheWindowOpen) {
    Installed(5);
    InstallRecordingGame();
    Published(2, 10, 8);
    Publish("/velmor/new_updater.exe", std::string(9000, 'U'));
    m_pServer->SetFault("/velmor/new_updater.exe", HttpFault::Truncated);
    EXPECT_FALSE(m_pPatcher->Run());
    EXPECT_EQ(StatusText(), "下载失败: ReadFile new updaterc10");
    ExpectWindowStaysOpen();
}

// Installed and published versions are both 8: the downloading status still appears, but the run
// finishes and starts the game.
TEST_F(RunTest, InstallationAlreadyCurrent) {
    Installed(8);
    InstallRecordingGame();
    Published(2, 9, 8);
    EXPECT_TRUE(m_pPatcher->Run());
    EXPECT_TRUE(Contains(m_window.Texts(ESurfaceControl::Status), "正在下载中"));
    EXPECT_EQ(StatusText(), "完毕");
    EXPECT_EQ(GameArguments(), "start game");
}

// With 15 installed and 12 published, BaseVersion reports the published 12, only the list is
// requested and the record keeps 15.
TEST_F(RunTest, LocalRecordAheadOfTheServerDownloadsNothing) {
    Installed(15);
    InstallRecordingGame();
    Published(2, 9, 12);
    EXPECT_TRUE(m_pPatcher->Run());
    EXPECT_EQ(m_pPatcher->Records().BaseVersion(), 12u);
    EXPECT_EQ(m_pServer->Requests().size(), 1u) << "only the published list";
    EXPECT_EQ(platform::GetProfileString(m_folder / "Version.ini", "Version", "CurrentVersion"), "15");
}

// pv0006 reports a zero length, so the run stops patching there and counts the installation as
// current.
TEST_F(RunTest, PendingPatchWithoutSizeCountsAsCurrent) {
    Installed(5);
    InstallRecordingGame();
    Published(2, 9, 7);
    PublishPatch(6, 3000);
    PublishPatch(7, 3000);
    m_pServer->SetFault("/velmor/patch/pv0006.patch", HttpFault::ZeroContentLength);
    EXPECT_TRUE(m_pPatcher->Run());
    EXPECT_EQ(m_pServer->RequestCount("/velmor/patch/pv0006.patch", "HEAD"), 1);
    // The total for pv0006 equals its HEAD count, so its only request is the size query and no
    // download follows; pv0007 is never asked.
    EXPECT_EQ(m_pServer->RequestCount("/velmor/patch/pv0006.patch"), 1);
    EXPECT_EQ(m_pServer->RequestCount("/velmor/patch/pv0007.patch"), 0);
    EXPECT_EQ(StatusText(), "完毕");
    EXPECT_EQ(GameArguments(), "start game");
    // The command line's report says why nothing was patched.
    EXPECT_EQ(m_pPatcher->SkippedPatching(), "Content-Length 0 (" + m_pServer->Url("/velmor/patch/pv0006.patch") + ")");
}

// The host sends 3001 bytes for a 3000-byte patch; the run fails in patch mode and marks the
// record FILE_SIZE_ERR.
TEST_F(RunTest, FailedPatchDownloadKeepsTheWindowOpenWithItsText) {
    Installed(5);
    Published(2, 9, 6);
    PublishPatch(6, 3000);
    m_pServer->SetFault("/velmor/patch/pv0006.patch", HttpFault::OneByteMore);
    EXPECT_FALSE(m_pPatcher->Run());
    EXPECT_EQ(StatusText(), "下载失败Ov: ,0,6,3001/3000 c34");
    EXPECT_EQ(platform::GetProfileString(m_folder / "Version.ini", "Version", "StartUpdate"), "FILE_SIZE_ERR");
    EXPECT_TRUE(m_pPatcher->IsPatchMode());
    EXPECT_TRUE(m_surface.PatchesApplied());
    ExpectWindowStaysOpen();
}

// Free space of 3000 is less than the 6000 of both patches, so the run ends before applying any,
// with the bar's maximum at 3000 + 3000.
TEST_F(RunTest, NoSpaceForTheNextPatchEndsTheRunWithTheWindowOpen) {
    Installed(5);
    Published(2, 9, 7);
    PublishPatch(6, 3000);
    PublishPatch(7, 3000);
    m_surface.SetFreeSpaceQuery([] { return std::optional<uint64_t>(3000); });
    EXPECT_FALSE(m_pPatcher->Run());
    EXPECT_EQ(StatusText(), "您的磁盘空间不足.c33");
    EXPECT_FALSE(m_pPatcher->IsDone());
    EXPECT_EQ(m_surface.PatchTotal(), 2u);
    EXPECT_FALSE(m_surface.PatchesApplied());
    EXPECT_EQ(m_surface.TotalProgressBar().Maximum(), 6000u);
    ExpectWindowStaysOpen();
}

// StallHeader holds the list request, keeping the first worker running while a second start is
// tried.
TEST_F(RunTest, SecondStartWhileARunIsActiveIsRefused) {
    Installed(5);
    Published(0, 9, 5);
    m_pServer->SetFault(kList, HttpFault::StallHeader);
    ASSERT_TRUE(m_pPatcher->StartUpdateWorker(m_run));
    ASSERT_TRUE(WaitForRequests(kList, 1));
    // The second start is refused and reports the thread error in the status.
    EXPECT_FALSE(m_pPatcher->StartUpdateWorker(m_run));
    EXPECT_TRUE(Contains(m_window.Texts(ESurfaceControl::Status), "start thread error"));
    // A read is not interrupted: the stop is seen once the stalled request timed out.
    m_pPatcher->StopUpdateWorker();
    EXPECT_FALSE(m_pPatcher->IsThreadRunning());
    EXPECT_EQ(m_window.CloseRequests(), 0);
}

// Trickle sends 256 bytes every 20 ms, so 400000 bytes need about 1563 turns, over 31 seconds; the
// stop must land in under three.
TEST_F(RunTest, ClosingDuringAPatchDownloadStopsAtTheNextTurn) {
    Installed(5);
    Published(2, 9, 6);
    PublishPatch(6, 400000);  // at 256 bytes every 20 ms this would take half a minute
    m_pServer->SetFault("/velmor/patch/pv0006.patch", HttpFault::Trickle);
    ASSERT_TRUE(m_pPatcher->StartUpdateWorker(m_run));
    // Two requests: the size query, then the download itself.
    ASSERT_TRUE(WaitForRequests("/velmor/patch/pv0006.patch", 2));  // its size, then the download
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    int pumped = 0;
    auto started = std::chrono::steady_clock::now();
    // The callback runs while the stop waits, which `pumped` counts.
    m_pPatcher->StopUpdateWorker([&pumped] { ++pumped; });
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_FALSE(m_pPatcher->IsThreadRunning());
    EXPECT_LT(took, std::chrono::seconds(3));
    EXPECT_GE(pumped, 1) << "the window's events keep flowing while it waits";
    EXPECT_FALSE(m_window.IsEnabled(ESurfaceControl::CloseButton));
    EXPECT_EQ(m_window.CloseRequests(), 0);
    // The partial archive stays on disk and the record keeps version 5.
    EXPECT_TRUE(Exists(m_folder / "pv0006.patch")) << "the partial archive stays";
    EXPECT_LT(testsupport::ReadFile(m_folder / "pv0006.patch").size(), 400000u);
    EXPECT_EQ(platform::GetProfileString(m_folder / "Version.ini", "Version", "CurrentVersion"), "5");

    // The stop event stays set: a later run ends at its first poll.
    m_window.ClearCalls();
    // With the stop event still set, the new worker ends without touching the window.
    ASSERT_TRUE(m_pPatcher->StartUpdateWorker(m_run));
    EXPECT_TRUE(m_pPatcher->WaitForThreadEnd(5000));
    EXPECT_TRUE(m_window.Calls().empty());
}

// Without a run the stop only disables the close button and records no stop request, so a later
// run is not stopped by it.
TEST_F(RunTest, StopWithoutARunOnlyDisablesTheCloseButton) {
    m_pPatcher->StopUpdateWorker();
    EXPECT_FALSE(m_window.IsEnabled(ESurfaceControl::CloseButton));
    EXPECT_FALSE(m_pPatcher->IsStopRequested());
}

}  // namespace
}  // namespace enginetest
