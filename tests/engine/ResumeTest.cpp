// Downloads that stop before their end and continue where they stopped, against
// the scripted host: what is kept beside the file, what is asked for next, the
// bytes the host sends for it, and every answer after which the download starts
// from its first byte instead.
#include <filesystem>
#include <functional>
#include <optional>

#include "engine/records/PatchHost.h"
#include "engine/records/ResumeRecord.h"
#include "engine/transfer/AnswerHead.h"
#include "tests/engine/EngineTest.h"

namespace enginetest {
namespace {

using testsupport::Exists;
using testsupport::HttpFault;
using testsupport::ReadFile;
using testsupport::WriteFile;

constexpr const char* kPatch = "/velmor/patch/pv0002.patch";
constexpr const char* kLocal = "pv0002.patch";
constexpr const char* kETag = "\"2bf20-5f3a11c0\"";
constexpr int64_t kSize = 180000;  // not a multiple of the 2048-byte reads

class ResumeTest : public CEngineTest {
protected:
    ResumeTest() {
        Publish(kPatch, Patterned(kSize));
        m_pServer->SetETag(kPatch, kETag);
        m_pServer->ServeRanges(kPatch);
        // A stalled host is given up quickly.
        SHttpSettings quick = m_run.Defaults.Http;
        quick.ReceiveMs = 400;
        Transfer().Configure(quick);
    }
    CHttpTransfer& Transfer() { return m_pPatcher->Transfer(); }
    std::string Url() const { return m_pServer->Url(kPatch); }
    std::string Local() const { return m_folder / kLocal; }
    bool Open() { return Transfer().OpenDownload(Url(), kLocal, EDownloadKind::Resumable); }
    std::optional<SResumeRecord> Record() const { return ReadResumeRecord(Local()); }
    // Reads until at least `count` bytes arrived, then stops as the run does
    // when its stop event is set.
    void StopAfter(int64_t count) {
        while (Transfer().ReceivedSize() < count) ASSERT_EQ(Transfer().DownloadStep(), DownloadContinue);
        Transfer().CloseTransfer();
    }
    // A download of the patch cut by the host after `count` bytes: `count` are kept.
    void CutAfter(int64_t count) {
        m_pServer->EndNextBodyAfter(kPatch, static_cast<uint64_t>(count));
        ASSERT_TRUE(Open());
        ASSERT_EQ(DownloadToEnd(Transfer()), DownloadFailed);
        ASSERT_TRUE(Record());
        ASSERT_EQ(Record()->kept, count);
    }
    std::vector<testsupport::HttpRequestRecord> Gets(size_t from) const {
        std::vector<testsupport::HttpRequestRecord> gets;
        std::vector<testsupport::HttpRequestRecord> all = m_pServer->Requests();
        for (size_t i = from; i < all.size(); ++i) {
            if (all[i].path == kPatch && all[i].method == "GET") gets.push_back(all[i]);
        }
        return gets;
    }
    static bool Asks(const testsupport::HttpRequestRecord& request, const std::string& field) {
        return request.rawHeader.find("\r\n" + field + "\r\n") != std::string::npos;
    }
};

// Each way a download stops keeps exactly the bytes that arrived, and the side
// file says so; the next download asks for the rest, which the host sends once,
// and the file ends byte for byte as published.
TEST_F(ResumeTest, StoppedDownloadContinuesWithExactlyTheMissingBytes) {
    enum class Stop { Event, ServerCloses, TimeOut };
    const struct {
        const char* label;
        Stop stop;
        int64_t at;
        const char* status;  // of the stopped download, as without resuming
    } cases[] = {
        {"the stop event after the first read", Stop::Event, 1, ""},
        {"the stop event midway", Stop::Event, 90000, ""},
        {"the stop event before the last read", Stop::Event, kSize - 4096, ""},
        {"the host closing after one byte", Stop::ServerCloses, 1, "下载失败Ex: ,18,0 c23-1"},
        {"the host closing after one read", Stop::ServerCloses, 2048, "下载失败Ex: ,18,0 c23-1"},
        {"the host closing at 90%", Stop::ServerCloses, kSize * 9 / 10, "下载失败Ex: ,18,0 c23-1"},
        {"the host closing before the last byte", Stop::ServerCloses, kSize - 1, "下载失败Ex: ,18,0 c23-1"},
        {"a time-out midway", Stop::TimeOut, 70001, "下载失败Ex: ,28,0 c23-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove(Local());
        const size_t before = m_pServer->Requests().size();
        m_window.ClearCalls();
        if (c.stop != Stop::Event)
            m_pServer->EndNextBodyAfter(kPatch, static_cast<uint64_t>(c.at), c.stop == Stop::TimeOut);
        ASSERT_TRUE(Open());
        if (c.stop == Stop::Event) {
            StopAfter(c.at);
        } else {
            ASSERT_EQ(DownloadToEnd(Transfer()), DownloadFailed);
            EXPECT_EQ(StatusText(), c.status);
        }
        const int64_t kept = Transfer().ReceivedSize();
        if (c.stop != Stop::Event) {
            EXPECT_EQ(kept, c.at);
        }
        std::optional<SResumeRecord> record = Record();
        ASSERT_TRUE(record);
        EXPECT_EQ(record->kept, kept);
        EXPECT_EQ(record->size, kSize);
        EXPECT_EQ(record->url, Url());
        EXPECT_EQ(record->validator, kETag);
        EXPECT_TRUE(ReadFile(Local()) == Patterned(kSize).substr(0, static_cast<size_t>(kept)))
            << "the file holds what arrived, not its reserved length";

        ASSERT_TRUE(Open());
        EXPECT_EQ(Transfer().ResumedAt(), kept);
        EXPECT_EQ(Transfer().ExpectedSize(), kSize);
        EXPECT_EQ(m_surface.FileProgressBar().Position(), static_cast<uint64_t>(kept));
        EXPECT_EQ(DownloadToEnd(Transfer()), DownloadComplete);
        EXPECT_EQ(Transfer().ReceivedSize(), kSize);
        EXPECT_TRUE(ReadFile(Local()) == Patterned(kSize));
        EXPECT_FALSE(Exists(ResumeRecordPath(Local()))) << "a complete file has no side file";

        std::vector<testsupport::HttpRequestRecord> gets = Gets(before);
        ASSERT_EQ(gets.size(), 2u);
        EXPECT_EQ(gets[0].rawHeader.find("Range:"), std::string::npos) << gets[0].rawHeader;
        EXPECT_TRUE(Asks(gets[1], "Range: bytes=" + std::to_string(kept) + "-")) << gets[1].rawHeader;
        EXPECT_TRUE(Asks(gets[1], std::string("If-Range: ") + kETag)) << gets[1].rawHeader;
        EXPECT_EQ(gets[1].status, "206 Partial Content");
        EXPECT_EQ(gets[1].bodyBytes, static_cast<uint64_t>(kSize - kept)) << "exactly the missing bytes";
        if (c.stop != Stop::Event) {
            EXPECT_EQ(gets[0].bodyBytes + gets[1].bodyBytes, static_cast<uint64_t>(kSize));
        }
    }
}

// In a run, a resumed patch's bars start at the kept bytes, and the room it
// needs on the disk is that of the rest.
TEST_F(ResumeTest, ResumedPatchStartsItsBarsAtTheKeptBytes) {
    const int64_t kept = 100000;
    SetVersions(1, 2);
    ASSERT_TRUE(Transfer().PreparePatchDownloads(1, 2, m_run.CurrentPatchHost));
    m_pServer->EndNextBodyAfter(kPatch, kept);
    ASSERT_TRUE(m_pPatcher->BeginNextPatch()) << StatusText();
    ASSERT_EQ(DownloadToEnd(Transfer()), DownloadFailed);

    // The next run.
    SetVersions(1, 2);
    ASSERT_TRUE(Transfer().PreparePatchDownloads(1, 2, m_run.CurrentPatchHost));
    m_surface.SetFreeSpaceQuery([] { return std::optional<uint64_t>(kSize - kept + 1); });
    ASSERT_TRUE(m_pPatcher->BeginNextPatch()) << StatusText();
    EXPECT_EQ(Transfer().ResumedAt(), kept);
    EXPECT_EQ(m_surface.FileProgressBar().Position(), static_cast<uint64_t>(kept));
    EXPECT_EQ(m_surface.FileProgressBar().Maximum(), static_cast<uint64_t>(kSize));
    EXPECT_EQ(m_surface.TotalProgressBar().Position(), static_cast<uint64_t>(kept));
    EXPECT_EQ(m_surface.TotalProgressBar().Maximum(), static_cast<uint64_t>(kSize));
    EXPECT_EQ(DownloadToEnd(Transfer()), DownloadComplete);
    EXPECT_EQ(Transfer().TotalReceived(), kSize);
    EXPECT_FLOAT_EQ(m_surface.TotalProgressBar().Fraction(), 1.0f);
    EXPECT_TRUE(ReadFile(Local()) == Patterned(kSize));
}

// Every answer but the exact rest of the same file, and every side file that
// does not fit, makes the download start from its first byte; it ends with the
// host's file whole all the same, and without a side file.
TEST_F(ResumeTest, DownloadStartsFromTheFirstByteUnlessTheRestOfTheSameFileComes) {
    const std::string original = Patterned(kSize);
    std::string changed = original;
    changed[kSize / 3] ^= 0x55;
    const std::string longer = original + "more";
    const std::string shorter = original.substr(0, 40000);
    struct Case {
        const char* label;
        std::function<void()> arrange;  // after the first download was cut at 100000 bytes
        std::string served;             // the file on the host then
        size_t gets;                    // the requests of the second download
        bool rangeAsked;                // its first one asked for the rest
    } cases[] = {
        {"the file changed on the host (another validator)",
         [&] {
             Publish(kPatch, changed);
             m_pServer->SetETag(kPatch, "\"2bf20-5f3a2000\"");
         },
         changed, 1, true},
        {"another size under the same validator", [&] { Publish(kPatch, longer); }, longer, 2, true},
        {"another size, announced before the download",
         [&] {
             Publish(kPatch, longer);
             SetVersions(1, 2);
             ASSERT_TRUE(Transfer().PreparePatchDownloads(1, 2, m_run.CurrentPatchHost));
         },
         longer, 1, false},
        {"a file shorter than the kept bytes (416)", [&] { Publish(kPatch, shorter); }, shorter, 2, true},
        {"a host without ranges", [&] { m_pServer->ServeRanges(kPatch, false); }, original, 1, true},
        {"a 206 with a wrong Content-Range", [&] { m_pServer->SetFault(kPatch, HttpFault::WrongRange); }, original, 2,
         true},
        {"no side file", [&] { std::filesystem::remove(ResumeRecordPath(Local())); }, original, 1, false},
        {"a side file of another URL",
         [&] {
             SResumeRecord record = *Record();
             record.url = m_pServer->Url("/velmor/patch/pv0003.patch");
             ASSERT_TRUE(WriteResumeRecord(Local(), record));
         },
         original, 1, false},
        {"a damaged side file", [&] { WriteFile(ResumeRecordPath(Local()), "Kept=100000\n"); }, original, 1, false},
        {"a file shorter than its side file says", [&] { std::filesystem::resize_file(Local(), 99999); }, original, 1,
         false},
        {"no file", [&] { std::filesystem::remove(Local()); }, original, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Publish(kPatch, original);
        m_pServer->SetETag(kPatch, kETag);
        m_pServer->ServeRanges(kPatch);
        m_pServer->SetFault(kPatch, HttpFault::None);
        CutAfter(100000);
        c.arrange();
        const size_t before = m_pServer->Requests().size();
        ASSERT_TRUE(Open()) << StatusText();
        EXPECT_EQ(Transfer().ResumedAt(), 0);
        EXPECT_EQ(Transfer().ExpectedSize(), static_cast<int64_t>(c.served.size()));
        EXPECT_EQ(m_surface.FileProgressBar().Position(), 0u);
        EXPECT_EQ(DownloadToEnd(Transfer()), DownloadComplete) << StatusText();
        EXPECT_TRUE(ReadFile(Local()) == c.served);
        EXPECT_FALSE(Exists(ResumeRecordPath(Local())));
        std::vector<testsupport::HttpRequestRecord> gets = Gets(before);
        ASSERT_EQ(gets.size(), c.gets);
        EXPECT_EQ(gets.front().rawHeader.find("Range:") != std::string::npos, c.rangeAsked) << gets.front().rawHeader;
        EXPECT_EQ(gets.back().status, "200 OK");
        EXPECT_EQ(gets.back().bodyBytes, c.served.size());
        if (c.gets == 2) {
            EXPECT_EQ(gets.back().rawHeader.find("Range:"), std::string::npos) << "asked for whole";
        }
    }
}

// What names the kept bytes' version of the file: a strong ETag, else
// Last-Modified; an answer with neither (or a weak ETag alone) keeps no side
// file, and its download starts anew.
TEST_F(ResumeTest, KeptBytesAreNamedByAStrongValidatorOrNotKeptForResuming) {
    const std::string date = "Tue, 15 Nov 2025 08:12:31 GMT";
    const struct {
        const char* label;
        std::string etag;
        std::string lastModified;
        std::string ifRange;  // empty: no side file
    } cases[] = {
        {"a strong ETag", kETag, date, kETag},
        {"Last-Modified alone", "", date, date},
        {"a weak ETag and Last-Modified", "W/\"2bf20\"", date, date},
        {"a weak ETag alone", "W/\"2bf20\"", "", ""},
        {"no validator", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove(Local());
        m_pServer->SetETag(kPatch, c.etag);
        m_pServer->SetLastModified(kPatch, c.lastModified);
        m_pServer->EndNextBodyAfter(kPatch, 50000);
        ASSERT_TRUE(Open());
        ASSERT_EQ(DownloadToEnd(Transfer()), DownloadFailed);
        EXPECT_EQ(ReadFile(Local()).size(), 50000u) << "what arrived stays in every case";
        EXPECT_EQ(Exists(ResumeRecordPath(Local())), !c.ifRange.empty());
        const size_t before = m_pServer->Requests().size();
        ASSERT_TRUE(Open());
        EXPECT_EQ(Transfer().ResumedAt(), c.ifRange.empty() ? 0 : 50000);
        EXPECT_EQ(DownloadToEnd(Transfer()), DownloadComplete);
        EXPECT_TRUE(ReadFile(Local()) == Patterned(kSize));
        std::vector<testsupport::HttpRequestRecord> gets = Gets(before);
        ASSERT_EQ(gets.size(), 1u);
        if (!c.ifRange.empty()) {
            EXPECT_TRUE(Asks(gets[0], "If-Range: " + c.ifRange)) << gets[0].rawHeader;
        }
        EXPECT_EQ(gets[0].rawHeader.find("Range:") != std::string::npos, !c.ifRange.empty());
    }
}

// The published list is read anew by every run and never resumed; a download
// from the first byte takes away a side file it would make a lie of.
TEST_F(ResumeTest, WholeDownloadsKeepNoSideFileAndRemoveAStaleOne) {
    m_pServer->EndNextBodyAfter(kPatch, 50000);
    ASSERT_TRUE(Transfer().OpenDownload(Url(), kLocal));
    ASSERT_EQ(DownloadToEnd(Transfer()), DownloadFailed);
    EXPECT_FALSE(Exists(ResumeRecordPath(Local())));

    CutAfter(60000);
    ASSERT_TRUE(Transfer().OpenDownload(Url(), kLocal));
    EXPECT_FALSE(Exists(ResumeRecordPath(Local())));
    EXPECT_EQ(DownloadToEnd(Transfer()), DownloadComplete);
    EXPECT_TRUE(ReadFile(Local()) == Patterned(kSize));
}

// A failed request leaves the kept bytes and their side file as they were, for
// the run after; a complete answer longer than announced is damaged and never
// resumed.
TEST_F(ResumeTest, FailedRequestKeepsTheSideFileAndAnOverlongAnswerDropsIt) {
    CutAfter(100000);
    const std::string side = ReadFile(ResumeRecordPath(Local()));
    m_pServer->SetStatus(kPatch, "503 Service Unavailable");
    EXPECT_FALSE(Open());
    EXPECT_EQ(StatusText(), "下载失败: 无法打开服务器文件.c30");
    EXPECT_EQ(ReadFile(ResumeRecordPath(Local())), side);
    EXPECT_EQ(ReadFile(Local()).size(), 100000u);

    m_pServer->SetStatus(kPatch, "200 OK");
    m_pServer->SetFault(kPatch, HttpFault::OneByteMore);
    ASSERT_TRUE(Open());
    EXPECT_EQ(Transfer().ResumedAt(), 100000);
    EXPECT_EQ(DownloadToEnd(Transfer()), DownloadFailed);
    EXPECT_EQ(StatusText(), "下载失败Ov: ,0,0,180001/180000 c34");
    EXPECT_FALSE(Exists(ResumeRecordPath(Local())));
}

// A running download brings its side file up to date now and then, counting
// only bytes that are on disk: a process killed then keeps them.
TEST_F(ResumeTest, RunningDownloadRecordsItsProgressNowAndThen) {
    SHttpSettings eager = m_run.Defaults.Http;
    eager.ResumeSaveMs = 0;
    Transfer().Configure(eager);
    ASSERT_TRUE(Open());
    int64_t lastKept = 0;
    int records = 0;
    while (Transfer().DownloadStep() == DownloadContinue) {
        std::optional<SResumeRecord> record = Record();
        if (!record || record->kept == lastKept) continue;
        ++records;
        EXPECT_GT(record->kept, lastKept);
        EXPECT_LE(record->kept, Transfer().ReceivedSize());
        lastKept = record->kept;
    }
    EXPECT_GE(records, 2) << "every 64 KiB when no interval holds it back";
    EXPECT_FALSE(Exists(ResumeRecordPath(Local())));
}

TEST(ResumeRecord, OnlyASoundSideFileIsRead) {
    testsupport::CTempFolder folder;
    const std::string file = folder / "pv0002.patch";
    const SResumeRecord record{"http://host/velmor/patch/pv0002.patch", 500, 200, "\"e\""};
    ASSERT_TRUE(WriteResumeRecord(file, record));
    std::optional<SResumeRecord> read = ReadResumeRecord(file);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->url, record.url);
    EXPECT_EQ(read->size, 500);
    EXPECT_EQ(read->kept, 200);
    EXPECT_EQ(read->validator, record.validator);
    EXPECT_FALSE(WriteResumeRecord(file, {"http://host/x", 500, 200, "\"e\"\r\nX-Injected: 1"}))
        << "a value never becomes a header line of its own";

    const std::string url = "Url=http://host/x\n";
    const struct {
        const char* label;
        std::string content;
        bool sound;
    } cases[] = {
        {"CR LF lines", "Url=http://host/x\r\nSize=500\r\nKept=200\r\nValidator=\"e\"\r\n", true},
        {"no validator", url + "Size=500\nKept=200\n", false},
        {"no URL", "Size=500\nKept=200\nValidator=\"e\"\n", false},
        {"nothing kept", url + "Size=500\nKept=0\nValidator=\"e\"\n", false},
        {"all kept", url + "Size=500\nKept=500\nValidator=\"e\"\n", false},
        {"a sign", url + "Size=500\nKept=-2\nValidator=\"e\"\n", false},
        {"no number", url + "Size=500\nKept=2x\nValidator=\"e\"\n", false},
        {"too many digits", url + "Size=5000000000000000000000\nKept=2\nValidator=\"e\"\n", false},
        {"another key", url + "Size=500\nKept=200\nValidator=\"e\"\nOther=1\n", false},
        {"a line without a value", url + "Size=500\nKept=200\nValidator=\"e\"\njunk\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        WriteFile(ResumeRecordPath(file), c.content);
        EXPECT_EQ(ReadResumeRecord(file).has_value(), c.sound);
    }
    RemoveDownloadedFile(file);
    EXPECT_FALSE(Exists(ResumeRecordPath(file)));
}

TEST(ResumeRecord, SideFilesOfTheLaunchersDownloadsAreKnownByName) {
    for (const char* name :
         {"pv0002.patch.resume", "PV12345.PATCH.RESUME", "pv0002.patch.resume.partial", "new_updater.exe.resume"})
        EXPECT_TRUE(IsResumeRecordName(name)) << name;
    for (const char* name : {"pv0002.patch", "pv02.patch.resume", "save.resume", "data/pv0002.patch.resume",
                             "pv0002.patch.resume.bak", "UpdateVersion.ini.resume"})
        EXPECT_FALSE(IsResumeRecordName(name)) << name;
}

TEST(AnswerHead, ContinuationIsExactlyTheRestOfTheSameSize) {
    auto head = [](long status, const std::string& range, const std::string& length) {
        SAnswerHead answer;
        answer.Status = status;
        answer.ContentRange = range;
        answer.bHasContentLength = !length.empty();
        answer.ContentLengthText = length;
        return answer;
    };
    EXPECT_TRUE(head(206, "bytes 100-999/1000", "900").ContinuesAt(100, 1000));
    EXPECT_TRUE(head(206, "Bytes 100-999/1000 ", "900").ContinuesAt(100, 1000));
    const struct {
        const char* label;
        SAnswerHead answer;
    } refused[] = {
        {"a 200", head(200, "bytes 100-999/1000", "900")},
        {"another start", head(206, "bytes 0-999/1000", "1000")},
        {"not up to the end", head(206, "bytes 100-499/1000", "400")},
        {"another total", head(206, "bytes 100-1099/1100", "1000")},
        {"an unknown total", head(206, "bytes 100-999/*", "900")},
        {"an unsatisfied range", head(206, "bytes */1000", "900")},
        {"another unit", head(206, "items 100-999/1000", "900")},
        {"a length that disagrees", head(206, "bytes 100-999/1000", "901")},
        {"no length", head(206, "bytes 100-999/1000", "")},
        {"no Content-Range", head(206, "", "900")},
        {"stray text", head(206, "bytes 100-999/1000x", "900")},
        {"a last byte before the first", head(206, "bytes 100-99/1000", "900")},
    };
    for (const auto& c : refused) EXPECT_FALSE(c.answer.ContinuesAt(100, 1000)) << c.label;
    SAnswerHead encoded = head(206, "bytes 100-999/1000", "900");
    encoded.ContentEncoding = "gzip";
    EXPECT_FALSE(encoded.ContinuesAt(100, 1000)) << "encoded bytes are no part of the file";
}

}  // namespace
}  // namespace enginetest
