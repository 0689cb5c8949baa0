// The published list and a file download against a real nginx on loopback.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>

#include "engine/records/PatchHost.h"
#include "engine/records/ResumeRecord.h"
#include "tests/engine/EngineTest.h"
#include "tests/support/NginxServer.h"
#include "tests/support/WaitUntil.h"

namespace enginetest {
namespace {

class NginxTest : public CEngineTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::CNginxServer::IsAvailable()) << "scripts/install-deps installs nginx-light";
        m_pNginx = std::make_unique<testsupport::CNginxServer>(m_hostFolder.Path());
        m_run.SetPatchHost(m_pNginx->Host());
        TakeRun();
    }
    // The access log's line of the `count`-th request, once nginx wrote it.
    std::string LogLine(size_t count) const {
        testsupport::WaitUntil([&] { return m_pNginx->AccessLog().size() >= count; });
        std::vector<std::string> log = m_pNginx->AccessLog();
        return log.size() >= count ? log[count - 1] : "<not logged>";
    }
    std::unique_ptr<testsupport::CNginxServer> m_pNginx;
};

constexpr const char* kPatch31 = "/velmor/patch/pv0031.patch";

TEST_F(NginxTest, PublishedListIsFetchedAndRead) {
    PublishList("[Version]\r\nCheckVersion=2\r\nUpdaterVersion=9\r\nPatchFileVersion=31\r\n");
    ReadLocalRecord("[Version]\nCheckVersion=2\nCurrentVersion=30\n");
    ASSERT_TRUE(m_pPatcher->FetchVersionList(false)) << StatusText();
    EXPECT_EQ(m_pPatcher->Records().TargetVersion(), 31u);
    EXPECT_TRUE(m_pPatcher->Records().IsPatchingPublished());
    EXPECT_FALSE(testsupport::Exists(m_folder / "UpdateVersion.ini"));
}

TEST_F(NginxTest, PatchIsDownloadedWhole) {
    std::string content(3 * 1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 131 >> 3);
    Publish("/velmor/patch/pv0031.patch", content);
    SetVersions(30, 31);
    ASSERT_TRUE(m_pPatcher->Transfer().PreparePatchDownloads(30, 31, m_run.CurrentPatchHost));
    ASSERT_TRUE(m_pPatcher->BeginNextPatch()) << StatusText();
    DownloadStepResult step = DownloadContinue;
    for (int i = 0; i < 100000 && step == DownloadContinue; ++i) step = m_pPatcher->Transfer().DownloadStep();
    EXPECT_EQ(step, DownloadComplete) << StatusText();
    EXPECT_EQ(testsupport::ReadFile(m_folder / "pv0031.patch"), content);
    EXPECT_EQ(m_pPatcher->Transfer().TotalReceived(), static_cast<int64_t>(content.size()));
}

// Bytes the process holds on its heap, mapped blocks included.
size_t HeapInUse() {
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

TEST_F(NginxTest, FastDownloadHoldsLittleMemory) {
    // Loopback delivers many socket reads within one pump of the client; taking
    // them all at once would hold megabytes while the steps write 2048 bytes each.
    std::string content(48 * 1024 * 1024, '\0');
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 >> 2);
    Publish("/velmor/patch/pv0031.patch", content);
    SetVersions(30, 31);
    size_t before = HeapInUse();
    size_t peak = before;
    ASSERT_TRUE(m_pPatcher->BeginNextPatch()) << StatusText();
    DownloadStepResult step = DownloadContinue;
    for (int i = 0; step == DownloadContinue; ++i) {
        step = m_pPatcher->Transfer().DownloadStep();
        if (i % 64 == 0) peak = std::max(peak, HeapInUse());
    }
    ASSERT_EQ(step, DownloadComplete) << StatusText();
    EXPECT_LT(peak - before, 4u * 1024 * 1024);
    EXPECT_TRUE(testsupport::ReadFile(m_folder / "pv0031.patch") == content);
}

// nginx names its files by a strong ETag and serves If-Range: a patch stopped
// at any point is continued with exactly the bytes it lacks.
TEST_F(NginxTest, StoppedPatchIsContinuedWithTheMissingBytesOnly) {
    const std::string content = Patterned(3 * 1024 * 1024 + 17);
    Publish(kPatch31, content);
    const std::string local = m_folder / "pv0031.patch";
    CHttpTransfer& transfer = m_pPatcher->Transfer();
    size_t requests = 0;
    for (int64_t stopAt : {int64_t{1}, int64_t{1} << 20, static_cast<int64_t>(content.size()) - 5000}) {
        SCOPED_TRACE(stopAt);
        std::filesystem::remove(local);
        ASSERT_TRUE(
            transfer.OpenDownload("http://" + m_pNginx->Host() + kPatch31, "pv0031.patch", EDownloadKind::Resumable));
        while (transfer.ReceivedSize() < stopAt) ASSERT_EQ(transfer.DownloadStep(), DownloadContinue);
        transfer.CloseTransfer();
        const int64_t kept = transfer.ReceivedSize();
        ASSERT_TRUE(ReadResumeRecord(local));
        EXPECT_EQ(ReadResumeRecord(local)->kept, kept);
        EXPECT_EQ(testsupport::ReadFile(local).size(), static_cast<size_t>(kept));
        LogLine(++requests);

        ASSERT_TRUE(
            transfer.OpenDownload("http://" + m_pNginx->Host() + kPatch31, "pv0031.patch", EDownloadKind::Resumable));
        EXPECT_EQ(transfer.ResumedAt(), kept);
        EXPECT_EQ(DownloadToEnd(transfer), DownloadComplete) << StatusText();
        EXPECT_TRUE(testsupport::ReadFile(local) == content);
        EXPECT_FALSE(testsupport::Exists(ResumeRecordPath(local)));
        EXPECT_EQ(LogLine(++requests), std::string("GET ") + kPatch31 + " 206 " +
                                           std::to_string(content.size() - static_cast<size_t>(kept)));
    }
}

// What makes nginx send the whole file again: a file changed on the host (a new
// ETag), one of another size (announced before the download), ranges switched
// off. Each download ends with the host's file whole, sent once.
TEST_F(NginxTest, PatchStartsFromTheFirstByteWhenNginxSendsTheWholeFile) {
    const std::string original = Patterned(1024 * 1024);
    std::string changed = original;
    changed[12345] ^= 0x5A;
    const std::string longer = original + "more";
    testsupport::CNginxServer noRanges([&](uint16_t port) {
        return "  server {\n    listen 127.0.0.1:" + std::to_string(port) + ";\n    root " + m_hostFolder.Path() +
               ";\n    max_ranges 0;\n  }";
    });
    // nginx's ETag is the file's time and size: each version gets a time of its own.
    auto dated = [&](const std::string& content, int age) {
        Publish(kPatch31, content);
        std::filesystem::last_write_time(m_hostFolder.Path() + kPatch31,
                                         std::filesystem::file_time_type::clock::now() - std::chrono::seconds(age));
    };
    const struct {
        const char* label;
        testsupport::CNginxServer* host;
        std::function<void()> arrange;
        std::string served;
    } cases[] = {
        {"the file changed on the host", m_pNginx.get(), [&] { dated(changed, 500); }, changed},
        {"another size, announced before the download", m_pNginx.get(),
         [&] {
             Publish(kPatch31, longer);
             SetVersions(30, 31);
             ASSERT_TRUE(m_pPatcher->Transfer().PreparePatchDownloads(30, 31, CPatchHost(m_pNginx->Host())));
         },
         longer},
        {"ranges switched off", &noRanges, [] {}, original},
    };
    const std::string local = m_folder / "pv0031.patch";
    CHttpTransfer& transfer = m_pPatcher->Transfer();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        dated(original, 1000);
        std::filesystem::remove(local);
        const std::string url = "http://" + c.host->Host() + kPatch31;
        ASSERT_TRUE(transfer.OpenDownload(url, "pv0031.patch", EDownloadKind::Resumable));
        while (transfer.ReceivedSize() < 300000) ASSERT_EQ(transfer.DownloadStep(), DownloadContinue);
        transfer.CloseTransfer();
        ASSERT_TRUE(ReadResumeRecord(local));
        c.arrange();
        ASSERT_TRUE(transfer.OpenDownload(url, "pv0031.patch", EDownloadKind::Resumable));
        EXPECT_EQ(transfer.ResumedAt(), 0);
        EXPECT_EQ(DownloadToEnd(transfer), DownloadComplete) << StatusText();
        EXPECT_TRUE(testsupport::ReadFile(local) == c.served);
        EXPECT_FALSE(testsupport::Exists(ResumeRecordPath(local)));
        const std::string whole = std::string("GET ") + kPatch31 + " 200 " + std::to_string(c.served.size());
        EXPECT_TRUE(testsupport::WaitUntil([&] {
            std::vector<std::string> log = c.host->AccessLog();
            return std::find(log.begin(), log.end(), whole) != log.end();
        })) << whole;
    }
}

TEST_F(NginxTest, MissingFileIsNotTheErrorPage) {
    // nginx answers a missing file with a 404 page and its length: no file.
    EXPECT_FALSE(m_pPatcher->Transfer().OpenDownload(VersionListUrl(m_run.CurrentPatchHost), kVersionListFile));
    EXPECT_EQ(StatusText(), "下载失败: 无法打开服务器文件.c30");
    EXPECT_FALSE(testsupport::Exists(m_folder / "UpdateVersion.ini"));
}

}  // namespace
}  // namespace enginetest
