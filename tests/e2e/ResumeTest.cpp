// Interrupted downloads continued by the programs as players and operators run
// them, against nginx with its rate limited: Ctrl-C in the middle of a patch,
// then the next run; Ctrl-C in `velmor fetch --resume`; and kept bytes that were
// changed on disk meanwhile, which a run must never take as the patch.
#include <signal.h>

#include <gtest/gtest.h>

#include <fstream>

#include "engine/records/ResumeRecord.h"
#include "tests/e2e/GameFolder.h"
#include "tests/support/NginxServer.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"

namespace e2e {
namespace {

using testsupport::CNginxServer;
using testsupport::CTempFolder;

constexpr const char* kPatch = "/velmor/patch/pv0002.patch";
constexpr const char* kList = "[Version]\r\nCheckVersion=2\r\nUpdaterVersion=9\r\nPatchFileVersion=2\r\n";

// Release 1 installed, and patch 2 published, which brings a large loose file:
// its archive takes a few seconds from a host that sends 1 MiB a second.
class ResumeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CNginxServer::IsAvailable()) << "scripts/install-deps installs nginx-light";
        GameVersion first{{{"maps/a.bin", NoiseBytes(3000, 1)}}, {{"Game.exe", RecordingGameScript(m_work / "args")}}};
        m_release = first;
        m_release.loose["movies/intro.bik"] = NoiseBytes(3 << 20, 2);
        m_release.packed["maps/a.bin"] = NoiseBytes(2500, 3);
        MakeGameFolder(m_work / "release1", first, m_work / "scratch");
        MakeGameFolder(m_work / "release2", m_release, m_work / "scratch");
        CommandResult built = RunCommand(Velmor() + " mkpatch --old " + m_work / "release1" + " --new " +
                                         m_work / "release2" + " --number 2 --out " + m_work / "host");
        ASSERT_EQ(built.status, 0) << built.output;
        testsupport::WriteFile(m_work / "host/velmor/UpdateVersion.ini", kList);
        m_archive = testsupport::ReadFile(m_work / "host" + kPatch);
        CopyFolder(m_work / "release1", m_game);
        WriteLocalRecord(m_game, 1);
        const std::string root = m_work / "host";
        m_pHost = std::make_unique<CNginxServer>([&root](uint16_t port) {
            return "  server {\n    listen 127.0.0.1:" + std::to_string(port) + ";\n    root " + root +
                   ";\n    limit_rate 1m;\n  }";
        });
    }

    // Starts `velmor ARGUMENTS`, and sends it Ctrl-C once its file bar has
    // passed a quarter; its exit status.
    std::optional<int> Interrupted(const std::vector<std::string>& arguments, const std::string& log) {
        pid_t child = StartVelmor(arguments, log);
        EXPECT_TRUE(testsupport::WaitUntil(
            [&] {
                return testsupport::Exists(log) && testsupport::ReadFile(log).find("file: 25%") != std::string::npos;
            },
            std::chrono::seconds(20)));
        kill(child, SIGINT);
        return AwaitExit(child);
    }
    // The access log's lines for the patch, once nginx logged `count` of them.
    std::vector<std::string> PatchRequests(size_t count) const {
        std::vector<std::string> lines;
        testsupport::WaitUntil([&] {
            lines.clear();
            for (const std::string& line : m_pHost->AccessLog())
                if (line.find(kPatch) != std::string::npos) lines.push_back(line);
            return lines.size() >= count;
        });
        return lines;
    }
    std::vector<std::string> Update() const {
        return {"update", "--no-start", "--folder", m_game, "--host", m_pHost->Host()};
    }

    CTempFolder m_work;
    const std::string m_game = m_work / "game";
    GameVersion m_release;
    std::string m_archive;
    std::unique_ptr<CNginxServer> m_pHost;
};

// Ctrl-C keeps the bytes that arrived with their side file; the next run asks
// nginx for the rest, starts its bars there and ends with release 2, every
// byte of the archive sent once after the kept ones.
TEST_F(ResumeTest, UpdateStoppedByCtrlCContinuesThePatchInTheNextRun) {
    const std::string archive = m_game + "/pv0002.patch";
    EXPECT_EQ(Interrupted(Update(), m_work / "first.log"), std::optional<int>(130));
    EXPECT_NE(testsupport::ReadFile(m_work / "first.log").find("velmor update: stopped"), std::string::npos);
    std::optional<SResumeRecord> record = ReadResumeRecord(archive);
    ASSERT_TRUE(record) << testsupport::ReadFile(m_work / "first.log");
    EXPECT_EQ(record->size, static_cast<int64_t>(m_archive.size()));
    EXPECT_GE(record->kept, record->size / 4);
    EXPECT_TRUE(testsupport::ReadFile(archive) == m_archive.substr(0, static_cast<size_t>(record->kept)));
    EXPECT_EQ(RecordValue(m_game, "CurrentVersion"), "1");

    CommandResult second =
        RunCommand(Velmor() + " update --no-start --folder '" + m_game + "' --host " + m_pHost->Host());
    EXPECT_EQ(second.status, 0) << second.output;
    const std::string started = "file: " + std::to_string(record->kept * 100 / record->size) + "% (" +
                                std::to_string(record->kept) + "/" + std::to_string(record->size) + ")";
    EXPECT_NE(second.output.find(started), std::string::npos) << "the bar starts at the kept bytes\n" << second.output;
    EXPECT_EQ(DifferenceFrom(m_release, m_game), "");
    EXPECT_EQ(RecordValue(m_game, "CurrentVersion"), "2");
    EXPECT_FALSE(testsupport::Exists(archive));
    EXPECT_FALSE(testsupport::Exists(ResumeRecordPath(archive)));
    std::vector<std::string> requests = PatchRequests(4);
    ASSERT_EQ(requests.size(), 4u);  // a HEAD and a GET by each run
    EXPECT_EQ(requests[3], std::string("GET ") + kPatch + " 206 " + std::to_string(record->size - record->kept));
}

// `velmor fetch --resume` stopped by Ctrl-C and run again gets the rest only.
TEST_F(ResumeTest, FetchStoppedByCtrlCContinuesWithResume) {
    const std::string file = m_work / "got.patch";
    const std::string url = "http://" + m_pHost->Host() + kPatch;
    EXPECT_EQ(Interrupted({"fetch", "--resume", url, file}, m_work / "first.log"), std::optional<int>(130));
    std::optional<SResumeRecord> record = ReadResumeRecord(file);
    ASSERT_TRUE(record) << testsupport::ReadFile(m_work / "first.log");
    CommandResult second = RunCommand(Velmor() + " fetch --resume " + url + " " + file);
    EXPECT_EQ(second.status, 0) << second.output;
    EXPECT_NE(second.output.find("resumed: the first " + std::to_string(record->kept) + " bytes were kept"),
              std::string::npos)
        << second.output;
    EXPECT_TRUE(testsupport::ReadFile(file) == m_archive);
    EXPECT_FALSE(testsupport::Exists(ResumeRecordPath(file)));
    std::vector<std::string> requests = PatchRequests(2);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1], std::string("GET ") + kPatch + " 206 " + std::to_string(record->size - record->kept));
}

// Kept bytes changed on disk between two runs are no part of the patch: the
// resumed archive fails its entries' CRC when it is unpacked (c12), is never
// continued again, and the run after fetches it whole and applies it.
TEST_F(ResumeTest, KeptBytesChangedOnDiskAreNeverTakenForThePatch) {
    const std::string archive = m_game + "/pv0002.patch";
    EXPECT_EQ(Interrupted(Update(), m_work / "first.log"), std::optional<int>(130));
    std::optional<SResumeRecord> record = ReadResumeRecord(archive);
    ASSERT_TRUE(record);
    {
        // A byte in the middle of the kept part: within the large file's data.
        std::fstream bytes(archive, std::ios::in | std::ios::out | std::ios::binary);
        bytes.seekg(record->kept / 2);
        char byte = 0;
        bytes.read(&byte, 1);
        bytes.seekp(record->kept / 2);
        byte = static_cast<char>(byte ^ 0x40);
        bytes.write(&byte, 1);
    }
    const std::string update = Velmor() + " update --no-start --folder '" + m_game + "' --host " + m_pHost->Host();
    CommandResult damaged = RunCommand(update);
    EXPECT_EQ(damaged.status, 1) << damaged.output;
    EXPECT_NE(damaged.output.find("velmor update: 解压缩失败c12"), std::string::npos) << damaged.output;
    EXPECT_FALSE(testsupport::Exists(ResumeRecordPath(archive))) << "a complete archive has no side file";
    EXPECT_EQ(RecordValue(m_game, "CurrentVersion"), "1");

    CommandResult repaired = RunCommand(update);
    EXPECT_EQ(repaired.status, 0) << repaired.output;
    EXPECT_EQ(DifferenceFrom(m_release, m_game), "");
    std::vector<std::string> requests = PatchRequests(6);
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_EQ(requests[3], std::string("GET ") + kPatch + " 206 " + std::to_string(record->size - record->kept));
    EXPECT_EQ(requests[5], std::string("GET ") + kPatch + " 200 " + std::to_string(record->size));
}

}  // namespace
}  // namespace e2e
