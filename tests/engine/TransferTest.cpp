// Downloads against the scripted patch host: every failure of the transfer table
// and the edge cases of sizes that matter.
#include <filesystem>
#include <functional>

#include "engine/records/PatchHost.h"
#include "platform/ProfileFile.h"
#include "tests/engine/EngineTest.h"

namespace enginetest {
namespace {

using testsupport::Exists;
using testsupport::HttpFault;
using testsupport::ReadFile;
using testsupport::WriteFile;

class TransferTest : public CEngineTest {
protected:
    using CEngineTest::DownloadToEnd;
    DownloadStepResult DownloadToEnd(int* steps = nullptr) { return DownloadToEnd(Transfer(), steps); }
    std::string Url(const std::string& path) const { return m_pServer->Url(path); }
    // The run's transfer: local names lie in the game folder, texts carry the
    // current patch of the run's records.
    CHttpTransfer& Transfer() { return m_pPatcher->Transfer(); }
    void SetCurrentVersion(uint32_t version) {
        ReadLocalRecord("[Version]\nCheckVersion=2\nCurrentVersion=" + std::to_string(version) + "\n");
    }
};

TEST_F(TransferTest, FileIsDownloadedByteForByteInReadsOf2048) {
    std::string content = Patterned(100000);
    Publish("/velmor/patch/pv0001.patch", content);
    ASSERT_TRUE(Transfer().OpenDownload(Url("/velmor/patch/pv0001.patch"), "pv0001.patch"));
    EXPECT_EQ(Transfer().ExpectedSize(), 100000);
    EXPECT_EQ(StatusText(), "正在接受文件中");
    int steps = 0;
    EXPECT_EQ(DownloadToEnd(&steps), DownloadComplete);
    EXPECT_EQ(steps, 49);  // 48 full reads and the last 1696 bytes
    EXPECT_EQ(ReadFile(m_folder / "pv0001.patch"), content);
    EXPECT_FLOAT_EQ(m_surface.FileProgressBar().Fraction(), 1.0f);
    EXPECT_TRUE(m_window.MessageBoxTexts().empty());
    EXPECT_EQ(Transfer().FailureDetail(), "");
    // One request, whose head gave the size and whose body is the file; it
    // bypasses caches and asks for no encoding.
    std::vector<testsupport::HttpRequestRecord> requests = m_pServer->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].rawHeader.rfind("GET /velmor/patch/pv0001.patch HTTP/1.1\r\n", 0), 0u);
    EXPECT_NE(requests[0].rawHeader.find("Cache-Control: no-cache"), std::string::npos);
    EXPECT_NE(requests[0].rawHeader.find("Pragma: no-cache"), std::string::npos);
    EXPECT_EQ(requests[0].rawHeader.find("Accept-Encoding"), std::string::npos);
}

TEST_F(TransferTest, FileOfExactly2048BytesCompletesInOneStep) {
    Publish("/f", Patterned(2048));
    m_surface.SetPatchMode(true);
    ASSERT_TRUE(Transfer().OpenDownload(Url("/f"), "f"));
    EXPECT_EQ(Transfer().DownloadStep(), DownloadComplete);
    EXPECT_EQ(m_window.Text(ESurfaceControl::ByteCounter), "2048 / 2048");
}

// Every answer that is not the file, or gives no size, fails the download with
// the launcher's text, names its cause and the URL that answered, and leaves
// nothing stored: neither an error page nor the file's encoded bytes. Causes
// the host's answer alone shows (an encoding, a missing size) get a box; a
// status says enough in the texts.
TEST_F(TransferTest, AnswerThatIsNotTheFileIsNamedAndNeverStored) {
    const std::string c25 = "下载失败: 无法得到文件信息.c25";
    const std::string c30 = "下载失败: 无法打开服务器文件.c30";
    const std::string plain = Patterned(6000);
    testsupport::CTempFolder work;
    WriteFile(work / "f", plain);
    ASSERT_EQ(testsupport::RunShell("gzip -n -c " + work / "f" + " > " + work / "f.gz"), 0);
    const std::string gzipped = ReadFile(work / "f.gz");
    testsupport::CTempFolder otherRoot;
    testsupport::CScriptedHttpServer other(otherRoot.Path());
    const std::string gzipCause = "Content-Encoding gzip: the host sends the file encoded, not as it was published";
    struct Case {
        const char* label;
        std::function<void(const std::string& path)> arrange;
        std::string status;
        std::string cause;  // the detail before " (URL)"
        bool box;
        bool moved = false;  // another host answered
    } cases[] = {
        {"no-length", [&](auto& p) { m_pServer->SetFault(p, HttpFault::NoContentLength); }, c25, "no Content-Length",
         true},
        {"zero-length", [&](auto& p) { m_pServer->SetFault(p, HttpFault::ZeroContentLength); }, c25, "Content-Length 0",
         true},
        {"length-text", [&](auto& p) { m_pServer->SetContentLengthText(p, "abc"); }, c25,
         "Content-Length 'abc' is no size", true},
        {"negative-length", [&](auto& p) { m_pServer->SetContentLengthText(p, "-10"); }, c25,
         "Content-Length '-10' is no size", true},
        {"empty-length", [&](auto& p) { m_pServer->SetContentLengthText(p, ""); }, c25, "no Content-Length", true},
        {"chunked", [&](auto& p) { m_pServer->SetFault(p, HttpFault::Chunked); }, c25,
         "chunked transfer, no Content-Length", true},
        {"http-1.0-without-length", [&](auto& p) { m_pServer->SetFault(p, HttpFault::Http10NoLength); }, c25,
         "no Content-Length", true},
        {"gzip-with-its-length",
         [&](auto& p) {
             Publish(p, gzipped);
             m_pServer->AddHeader(p, "Content-Encoding: gzip");
         },
         c30, gzipCause, true},
        {"gzip-with-the-files-length",
         [&](auto& p) {
             Publish(p, gzipped);
             m_pServer->AddHeader(p, "Content-Encoding: gzip");
             m_pServer->SetContentLengthText(p, std::to_string(plain.size()));
         },
         c30, gzipCause, true},
        {"not-found", [&](auto& p) { m_pServer->SetFault(p, HttpFault::NotFound); }, c30, "status 404 Not Found",
         false},
        {"not-found-without-length",
         [&](auto& p) {
             m_pServer->SetFault(p, HttpFault::NoContentLength);
             m_pServer->SetStatus(p, "404 Not Found");
         },
         c30, "status 404 Not Found", false},
        {"server-error", [&](auto& p) { m_pServer->SetStatus(p, "500 Internal Server Error"); }, c30,
         "status 500 Internal Server Error", false},
        {"redirect-without-location", [&](auto& p) { m_pServer->SetStatus(p, "302 Found"); }, c30, "status 302 Found",
         false},
        {"moved-to-a-host-without-it",
         [&](auto& p) { m_pServer->SetRedirect(p, "301 Moved Permanently", other.Url(p)); }, c30,
         "status 404 Not Found", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string path = "/" + std::string(c.label);
        Publish(path, plain);
        c.arrange(path);
        m_window.ClearCalls();
        EXPECT_FALSE(Transfer().OpenDownload(Url(path), "f"));
        EXPECT_EQ(StatusText(), c.status);
        std::string origin = c.moved ? other.Url(path) + ", redirected from " + Url(path) : Url(path);
        EXPECT_EQ(Transfer().FailureDetail(), c.cause + " (" + origin + ")");
        EXPECT_EQ(m_window.MessageBoxTexts(),
                  c.box ? std::vector<std::string>{Transfer().FailureDetail()} : std::vector<std::string>{});
        EXPECT_EQ(m_pServer->RequestCount(path), 1);
        EXPECT_FALSE(Exists(m_folder / "f"));
    }
}

// A redirect to another host is followed: the file comes from there.
TEST_F(TransferTest, FileMovedToAnotherHostIsFetchedFromThere) {
    testsupport::CTempFolder otherRoot;
    testsupport::CScriptedHttpServer other(otherRoot.Path());
    WriteFile(otherRoot / "velmor/patch/pv0002.patch", Patterned(7000));
    m_pServer->SetRedirect("/velmor/patch/pv0002.patch", "301 Moved Permanently",
                           other.Url("/velmor/patch/pv0002.patch"));
    ASSERT_TRUE(Transfer().OpenDownload(Url("/velmor/patch/pv0002.patch"), "pv0002.patch"));
    EXPECT_EQ(DownloadToEnd(), DownloadComplete);
    EXPECT_EQ(ReadFile(m_folder / "pv0002.patch"), Patterned(7000));
    EXPECT_EQ(Transfer().AnswerHead().FinalUrl, other.Url("/velmor/patch/pv0002.patch"));
}

TEST_F(TransferTest, RefusedConnectionShowsTheClientErrorAndTheURLThenTheSizeFailure) {
    std::string url = "http://" + DeadHost() + "/velmor/UpdateVersion.ini";
    EXPECT_FALSE(Transfer().OpenDownload(url, "UpdateVersion.ini"));
    std::vector<std::string> boxes = m_window.MessageBoxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("onnect"), std::string::npos) << boxes[0];
    EXPECT_TRUE(boxes[0].ends_with(" (" + url + ")")) << boxes[0];
    EXPECT_EQ(Transfer().FailureDetail(), boxes[0]);
    EXPECT_EQ(StatusText(), "下载失败: 无法得到文件信息.c25");
}

TEST_F(TransferTest, LocalFileThatCannotBeCreated) {
    Publish("/f", Patterned(5000));
    std::filesystem::create_directory(m_folder / "taken");
    EXPECT_FALSE(Transfer().OpenDownload(Url("/f"), "taken"));
    EXPECT_EQ(StatusText(), "下载失败: taken 无法打开文件.c32");
    EXPECT_TRUE(m_window.MessageBoxTexts().empty());
}

TEST_F(TransferTest, StallBeyondTheReceiveTimeoutIsAReadFailure) {
    Publish("/f", Patterned(50000));
    m_pServer->SetFault("/f", HttpFault::StallBody);
    SetCurrentVersion(7);
    ASSERT_TRUE(Transfer().OpenDownload(Url("/f"), "f"));
    EXPECT_EQ(DownloadToEnd(), DownloadFailed);
    std::vector<std::string> boxes = m_window.MessageBoxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("timed out"), std::string::npos) << boxes[0];
    EXPECT_EQ(StatusText(), "下载失败Ex: ,28,7 c23-1");
}

TEST_F(TransferTest, HeadThatNeverComesFailsTheDownload) {
    m_pServer->SetFault("/f", HttpFault::StallHeader);
    EXPECT_FALSE(Transfer().OpenDownload(Url("/f"), "f"));
    EXPECT_EQ(m_window.MessageBoxTexts().size(), 1u);
    EXPECT_EQ(StatusText(), "下载失败: 无法得到文件信息.c25");
}

TEST_F(TransferTest, ConnectionEndingBeforeTheAnnouncedSizeIsAReadFailure) {
    Publish("/f", Patterned(10000));
    m_pServer->SetFault("/f", HttpFault::Truncated);
    SetCurrentVersion(3);
    ASSERT_TRUE(Transfer().OpenDownload(Url("/f"), "f"));
    EXPECT_EQ(DownloadToEnd(), DownloadFailed);
    std::vector<std::string> boxes = m_window.MessageBoxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("5000 of 10000"), std::string::npos) << boxes[0];
    EXPECT_EQ(StatusText(), "下载失败Ex: ,18,3 c23-1");
    EXPECT_EQ(Transfer().ReceivedSize(), 5000);
    // The file holds what arrived, not the announced length.
    EXPECT_EQ(ReadFile(m_folder / "f"), Patterned(10000).substr(0, 5000));
}

// The marker belongs to a run in a game folder (RunTest); a bare download, as
// velmor fetch makes it, leaves whatever Version.ini it finds alone.
TEST_F(TransferTest, OneByteMoreThanAnnouncedFailsAndLeavesTheRecordAlone) {
    const std::string record = "[Version]\nCheckVersion=2\nCurrentVersion=4\n";
    WriteLocalRecord(record);
    // Not a multiple of 2048, so the last read crosses the announced end.
    Publish("/f", Patterned(5000));
    m_pServer->SetFault("/f", HttpFault::OneByteMore);
    CHttpTransfer bare(m_surface);
    ASSERT_TRUE(bare.OpenDownload(Url("/f"), m_folder / "f"));
    EXPECT_EQ(DownloadToEnd(bare), DownloadFailed);
    EXPECT_EQ(StatusText(), "下载失败Ov: ,0,0,5001/5000 c34");
    EXPECT_EQ(bare.FailureDetail(), "the host sent more than the 5000 bytes it announced (" + Url("/f") + ")");
    EXPECT_EQ(ReadFile(m_folder / "Version.ini"), record);
    EXPECT_TRUE(m_window.MessageBoxTexts().empty());
    EXPECT_EQ(ReadFile(m_folder / "f"), Patterned(5000) + "X");
}

TEST_F(TransferTest, LocalWriteFailure) {
    Publish("/f", Patterned(5000));
    SetCurrentVersion(2);
    ASSERT_TRUE(Transfer().OpenDownload(Url("/f"), "/dev/full"));
    EXPECT_EQ(Transfer().DownloadStep(), DownloadFailed);
    EXPECT_EQ(StatusText(), "下载失败LWx: ,28,2 c23");  // 28: no space left on the device
}

TEST_F(TransferTest, SizesOf2GiBAndMoreAreRead) {
    Publish("/big", "x");
    m_pServer->SetContentLengthText("/big", "3000000000");
    EXPECT_EQ(Transfer().QueryRemoteFile(Url("/big")).size, 3000000000LL);
    m_pServer->SetContentLengthText("/big", "  8589934592 ");
    EXPECT_EQ(Transfer().QueryRemoteFile(Url("/big")).size, 8589934592LL);
}

// The sizes are asked with HEAD: no body is sent for them.
TEST_F(TransferTest, PendingPatchSizesAreSummedUntilOneIsMissing) {
    const std::string pv5 = "/velmor/patch/pv0005.patch";
    for (uint32_t patch : {4u, 5u, 6u}) Publish("/velmor/patch/" + PatchFileName(patch), Patterned(1000 * patch));
    m_pServer->SetFault(pv5, HttpFault::Chunked);
    EXPECT_FALSE(Transfer().PreparePatchDownloads(3, 6, m_run.CurrentPatchHost));
    EXPECT_EQ(Transfer().FailureDetail(), "chunked transfer, no Content-Length (" + Url(pv5) + ")");
    EXPECT_EQ(m_pServer->RequestCount("/velmor/patch/pv0004.patch", "HEAD"), 1);
    EXPECT_EQ(m_pServer->RequestCount(pv5, "HEAD"), 1);
    EXPECT_EQ(m_pServer->RequestCount("/velmor/patch/pv0006.patch"), 0);
    EXPECT_EQ(m_pServer->RequestCount(pv5), 1) << "no GET";
    EXPECT_TRUE(Transfer().CountsTotal());
    EXPECT_TRUE(m_window.MessageBoxTexts().empty()) << "the window keeps its quiet here";

    m_pServer->SetFault(pv5, HttpFault::None);
    EXPECT_TRUE(Transfer().PreparePatchDownloads(3, 6, m_run.CurrentPatchHost));
    EXPECT_EQ(Transfer().FailureDetail(), "");
    EXPECT_EQ(m_surface.TotalProgressBar().Maximum(), 15000u);
    EXPECT_EQ(m_surface.TotalProgressBar().Position(), 0u);

    // A patch the host has not got, or sends encoded, is no size-less patch: the
    // run goes on to it, and its download says what it is (RunTest).
    for (auto arrange :
         {std::function<void()>([&] { m_pServer->SetFault(pv5, HttpFault::NotFound); }), std::function<void()>([&] {
              m_pServer->SetFault(pv5, HttpFault::None);
              m_pServer->AddHeader(pv5, "Content-Encoding: gzip");
          })}) {
        arrange();
        EXPECT_TRUE(Transfer().PreparePatchDownloads(3, 6, m_run.CurrentPatchHost));
        EXPECT_EQ(m_surface.TotalProgressBar().Maximum(), 4000u);
    }
    EXPECT_EQ(m_pServer->RequestCount("/velmor/patch/pv0006.patch"), 1) << "asked once, by the run without the fault";
}

TEST_F(TransferTest, PatchNamesHaveAtLeastFourDigits) {
    EXPECT_EQ(PatchFileName(1), "pv0001.patch");
    EXPECT_EQ(PatchFileName(12345), "pv12345.patch");
    EXPECT_EQ(PatchUrl(CPatchHost("host:81"), 2), "http://host:81/velmor/patch/pv0002.patch");
    EXPECT_EQ(PatchUrl(CPatchHost("https://host"), 2), "https://host/velmor/patch/pv0002.patch");
}

// The total bar's range is what the patches' own answers announce: a patch
// republished between the sizes and its download, and one whose HEAD the host
// refuses, move it as they arrive.
TEST_F(TransferTest, TotalBarFollowsTheSizeEachDownloadAnnounces) {
    Publish("/velmor/patch/pv0001.patch", Patterned(3000));
    Publish("/velmor/patch/pv0002.patch", Patterned(1000));
    Publish("/velmor/patch/pv0003.patch", Patterned(500));
    m_pServer->SetFault("/velmor/patch/pv0003.patch", HttpFault::HeadNotAllowed);
    ASSERT_TRUE(Transfer().PreparePatchDownloads(0, 3, m_run.CurrentPatchHost));
    EXPECT_EQ(m_surface.TotalProgressBar().Maximum(), 4000u);
    Publish("/velmor/patch/pv0001.patch", Patterned(3500));
    uint64_t ranges[] = {4500, 4500, 5000};
    for (uint32_t patch : {1u, 2u, 3u}) {
        ASSERT_TRUE(Transfer().OpenDownload(PatchUrl(m_run.CurrentPatchHost, patch), PatchFileName(patch)));
        EXPECT_EQ(m_surface.TotalProgressBar().Maximum(), ranges[patch - 1]) << patch;
        EXPECT_EQ(DownloadToEnd(), DownloadComplete);
    }
    EXPECT_EQ(Transfer().TotalReceived(), 5000);
    EXPECT_FLOAT_EQ(m_surface.TotalProgressBar().Fraction(), 1.0f);
}

}  // namespace
}  // namespace enginetest
