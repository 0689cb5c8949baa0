// `velmor fetch` and `velmor host-check` run as operators run them.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>

#include "tests/engine/EngineTest.h"
#include "tests/support/WindowsProgram.h"

namespace enginetest {
namespace {

using testsupport::HttpFault;
using namespace std::string_literals;
using testsupport::WindowsProgram;

class CommandTest : public CEngineTest {
protected:
    // Runs the program with the arguments in the test's folder, as an operator runs
    // it in a folder of theirs; returns its exit status. What it printed is in
    // m_stdout and m_stderr, and both in m_output.
    int Velmor(const std::string& arguments) {
        std::string out = m_folder / "stdout.txt";
        std::string err = m_folder / "stderr.txt";
        int status = testsupport::RunShell("cd '" + m_folder.Path() + "' && " + testsupport::BuildFolder() +
                                           "/tools/velmor " + arguments + " >" + out + " 2>" + err);
        m_stdout = testsupport::ReadFile(out);
        m_stderr = testsupport::ReadFile(err);
        m_output = m_stdout + m_stderr;
        return status;
    }
    bool Printed(const std::string& text) const { return m_output.find(text) != std::string::npos; }
    // A line of standard output begins with `start`, in which "HOST" stands for the server's host.
    bool PrintedLine(std::string start) const;
    // A patch as Python's zipfile writes it; `change` may alter its files first.
    std::string SoundPatch(const std::string& name, const std::function<void(const std::string&)>& change = {});
    // A host at patch 3 with a newer launcher, that keeps every rule, and the
    // players' updater.uif (m_folder/updater.uif) pointing at it and its news page.
    void PublishSoundHost();
    void WriteServerList(const std::string& patchHost);

    std::string m_stdout;
    std::string m_stderr;
    std::string m_output;
    std::string m_soundPatch;  // made once: every sound patch is the same
};

bool CommandTest::PrintedLine(std::string start) const {
    for (size_t at = start.find("HOST"); at != std::string::npos; at = start.find("HOST", at))
        start.replace(at, 4, m_pServer->Host());
    std::istringstream lines(m_stdout);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(start)) return true;
    }
    return false;
}

TEST_F(CommandTest, FetchDownloadsTheFileAndPrintsTheStatus) {
    std::string content(200000, 'c');
    Publish("/velmor/patch/pv0001.patch", content);
    EXPECT_EQ(Velmor("fetch " + m_pServer->Url("/velmor/patch/pv0001.patch") + " got.patch"), 0) << m_output;
    EXPECT_EQ(testsupport::ReadFile(m_folder / "got.patch"), content);
    EXPECT_TRUE(Printed("正在接受文件中")) << m_output;
    EXPECT_TRUE(Printed("got.patch: 200000 bytes")) << m_output;
}

// "-" is standard output, appended to as the shell asks; the reports go to standard error.
TEST_F(CommandTest, FetchToStandardOutputAppendsAndNamesNoFile) {
    std::string content(200000, 'c');
    Publish("/velmor/patch/pv0001.patch", content);
    testsupport::WriteFile(m_folder / "out", "kept");
    EXPECT_EQ(
        testsupport::RunShell("cd " + m_folder.Path() + " && " + testsupport::BuildFolder() + "/tools/velmor fetch " +
                              m_pServer->Url("/velmor/patch/pv0001.patch") + " - >>out 2>err"),
        0);
    EXPECT_EQ(testsupport::ReadFile(m_folder / "out"), "kept" + content);
    EXPECT_NE(testsupport::ReadFile(m_folder / "err").find("200000 bytes"), std::string::npos)
        << testsupport::ReadFile(m_folder / "err");
    EXPECT_FALSE(testsupport::Exists(m_folder / "-"));
}

// The run's texts are printed where a run prints them; the failure, with the
// reason the connection gave, ends the output on standard error.
TEST_F(CommandTest, FetchFailuresPrintTheLaunchersTexts) {
    Publish("/short", std::string(10000, 's'));
    m_pServer->SetFault("/short", HttpFault::Truncated);
    Publish("/nolength", "x");
    m_pServer->SetFault("/nolength", HttpFault::NoContentLength);
    const struct {
        std::string url;
        std::string status;
        const char* reason;  // how the message box's text begins; none shown when null
    } cases[] = {
        {m_pServer->Url("/short"), "下载失败Ex: ,18,0 c23-1",
         "The server closed the connection after 5000 of 10000 bytes"},
        {m_pServer->Url("/nolength"), "下载失败: 无法得到文件信息.c25", "no Content-Length ("},
        {"http://" + DeadHost() + "/x", "下载失败: 无法得到文件信息.c25", "Failed to connect to "},
    };
    const std::string box = "Velmor Updater: ";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(Velmor("fetch " + c.url + " got"), 1);
        EXPECT_NE(m_stdout.find(c.status + "\n"), std::string::npos) << m_stdout;
        size_t shown = m_stdout.find(box);
        std::string reason;
        if (c.reason) {
            ASSERT_NE(shown, std::string::npos) << m_stdout;
            reason = m_stdout.substr(shown + box.size(), m_stdout.find('\n', shown) - shown - box.size());
            EXPECT_TRUE(reason.starts_with(c.reason)) << reason;
        } else {
            EXPECT_EQ(shown, std::string::npos) << m_stdout;
        }
        EXPECT_EQ(m_stderr, "velmor fetch: " + c.status + (reason.empty() ? "" : ": " + reason) + "\n");
    }
}

TEST_F(CommandTest, FetchOfAFileTheHostHasNotGotFailsAndStoresNothing) {
    EXPECT_EQ(Velmor("fetch " + m_pServer->Url("/velmor/patch/pv0009.patch") + " got.patch"), 1);
    EXPECT_TRUE(Printed("下载失败: 无法打开服务器文件.c30")) << m_output;
    EXPECT_FALSE(testsupport::Exists(m_folder / "got.patch"));
}

// An answer longer than announced is the launcher's FILE_SIZE_ERR, but only a run
// in a game folder records it: fetch touches no Version.ini, there or absent.
TEST_F(CommandTest, FetchTouchesNoInstallationRecord) {
    Publish("/long", std::string(5000, 'l'));
    m_pServer->SetFault("/long", HttpFault::OneByteMore);
    const std::string record = "[Version]\nCheckVersion=2\nCurrentVersion=3\n";
    for (bool installed : {false, true}) {
        SCOPED_TRACE(installed ? "with Version.ini" : "without Version.ini");
        if (installed) WriteLocalRecord(record);
        EXPECT_EQ(Velmor("fetch " + m_pServer->Url("/long") + " long"), 1);
        EXPECT_TRUE(Printed("下载失败Ov: ,0,0,5001/5000 c34")) << m_output;
        EXPECT_EQ(testsupport::Exists(m_folder / "Version.ini"), installed);
        if (installed) {
            EXPECT_EQ(testsupport::ReadFile(m_folder / "Version.ini"), record);
        }
    }
}

// --resume continues into FILE what a download with --resume left there; a
// download without it starts anew and takes the side file away.
TEST_F(CommandTest, FetchResumesAPartialFileOnlyWhenAsked) {
    const std::string content = Patterned(300000);
    const std::string path = "/velmor/patch/pv0005.patch";
    Publish(path, content);
    m_pServer->SetETag(path, "\"e5\"");
    m_pServer->ServeRanges(path);
    const std::string fetch = "fetch --resume " + m_pServer->Url(path) + " got.patch";
    m_pServer->EndNextBodyAfter(path, 120000);
    EXPECT_EQ(Velmor(fetch), 1);
    EXPECT_TRUE(Printed("下载失败Ex: ,18,0 c23-1")) << m_output;
    EXPECT_EQ(testsupport::ReadFile(m_folder / "got.patch").size(), 120000u);
    EXPECT_TRUE(testsupport::Exists(m_folder / "got.patch.resume"));

    EXPECT_EQ(Velmor(fetch), 0) << m_output;
    EXPECT_TRUE(
        Printed("got.patch: 300000 bytes\ngot.patch: resumed: the first 120000 bytes were kept, 180000 fetched\n"))
        << m_output;
    EXPECT_TRUE(testsupport::ReadFile(m_folder / "got.patch") == content);
    EXPECT_FALSE(testsupport::Exists(m_folder / "got.patch.resume"));
    EXPECT_EQ(m_pServer->BodyBytesSent(path), content.size()) << "every byte sent once";

    m_pServer->EndNextBodyAfter(path, 120000);
    EXPECT_EQ(Velmor(fetch), 1);
    EXPECT_EQ(Velmor("fetch " + m_pServer->Url(path) + " got.patch"), 0) << m_output;
    EXPECT_FALSE(Printed("resumed")) << m_output;
    EXPECT_FALSE(testsupport::Exists(m_folder / "got.patch.resume"));
    EXPECT_TRUE(testsupport::ReadFile(m_folder / "got.patch") == content);
    EXPECT_EQ(m_pServer->Requests().back().rawHeader.find("Range:"), std::string::npos);
}

TEST_F(CommandTest, FetchUsage) {
    EXPECT_EQ(Velmor("fetch --help"), 0);
    EXPECT_TRUE(Printed("usage: velmor fetch [--resume] URL FILE"));
    EXPECT_EQ(Velmor("fetch only-one-argument"), 2);
    EXPECT_EQ(Velmor("fetch --resume " + m_pServer->Url("/f") + " -"), 2);
    EXPECT_TRUE(Printed("--resume: keeps its bytes in FILE, which cannot be -")) << m_output;
}

// A sound patch as Python's zipfile writes it (stored, so that a changed byte
// is found by its CRC-32 alone): a loose file, an update pack made by mkpack, a
// delete.lst. `change` gets the folder of these files before they are zipped;
// whichever of them it removes, or a Version.ini it adds, the archive follows.
std::string CommandTest::SoundPatch(const std::string& name, const std::function<void(const std::string&)>& change) {
    std::string work = m_folder / ("make-" + name);
    std::filesystem::remove_all(work);  // nothing of an earlier change is kept
    testsupport::WriteFile(work + "/src/maps/a.bin", std::string(3000, 'a'));
    testsupport::WriteFile(work + "/readme.txt", std::string(5000, 'r'));
    testsupport::WriteFile(work + "/delete.lst", "maps\\old.bin\r\n");
    const std::string velmor = testsupport::BuildFolder() + "/tools/velmor";
    const char* zip =
        "import os, sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:\n"
        "    for name in ('readme.txt', 'update.vah', 'update.vaf', 'delete.lst', 'Version.ini'):\n"
        "        if os.path.exists(name): z.write(name)\n";
    testsupport::WriteFile(work + "/zip.py", zip);
    int status = testsupport::RunShell("cd " + work + " && " + velmor + " mkpack --from src --folder . >/dev/null" +
                                       " && mv data.vah update.vah && mv data.vaf update.vaf");
    EXPECT_EQ(status, 0);
    if (change) change(work);
    EXPECT_EQ(testsupport::RunShell("cd " + work + " && python3 zip.py " + name), 0);
    return testsupport::ReadFile(work + "/" + name);
}

// The players' server list, as `velmor uif` text built into updater.uif.
void CommandTest::WriteServerList(const std::string& patchHost) {
    testsupport::WriteFile(m_folder / "servers.txt",
                           "magic: no\ngroup: 电信区\n  server: 一服\n    patch-host: " + patchHost +
                               "\nlink: " + m_pServer->Url("/news/big.html") + "\n");
    EXPECT_EQ(Velmor("uif build servers.txt updater.uif"), 0) << m_output;
}

void CommandTest::PublishSoundHost() {
    PublishList("[Version]\r\nCheckVersion=2\r\nUpdaterVersion=10\r\nPatchFileVersion=3\r\n");
    if (m_soundPatch.empty()) m_soundPatch = SoundPatch("sound.patch");
    Publish("/velmor/patch/pv0002.patch", m_soundPatch);
    Publish("/velmor/patch/pv0003.patch", m_soundPatch);
    Publish("/velmor/new_updater.exe", WindowsProgram());
    Publish("/velmor/test_updater.exe", WindowsProgram());
    Publish("/news/big.html", "<html><body>新版本</body></html>");
    m_pServer->SetContentType("/news/big.html", "text/html; charset=utf-8");
    WriteServerList(m_pServer->Host());
}

TEST_F(CommandTest, HostCheckPassesAHostThatKeepsTheContract) {
    PublishSoundHost();
    EXPECT_EQ(Velmor("host-check --uif updater.uif " + m_pServer->Host()), 0) << m_output;
    std::printf("%s", m_output.c_str());  // the report quotes a whole run
    EXPECT_TRUE(PrintedLine("ok   http://HOST/velmor/patch/pv0003.patch: ")) << m_output;
    EXPECT_TRUE(PrintedLine("ok   http://HOST/news/big.html: news page, Content-Type 'text/html; charset=utf-8'"))
        << m_output;
    EXPECT_TRUE(PrintedLine("HOST: 6 ok, 0 notes, 0 FAIL")) << m_output;
    // A base installation is at level 1: patch 1 is never asked for.
    EXPECT_EQ(m_pServer->RequestCount("/velmor/patch/pv0001.patch"), 0);
}

// Each broken host differs from the sound one in one respect, and the report
// names it: the finding lines (beginning as given, "HOST" standing for the
// host) and nothing else. Any FAIL makes the exit status 1.
TEST_F(CommandTest, HostCheckFailsEveryHostPlayersWouldFailOn) {
    PublishSoundHost();
    const std::string sound = m_soundPatch;
    const std::string size = std::to_string(sound.size());
    const std::string half = std::to_string(sound.size() / 2);
    const std::string patch3 = "http://HOST/velmor/patch/pv0003.patch: ";
    testsupport::CTempFolder emptyRoot;
    testsupport::CScriptedHttpServer emptyHost(emptyRoot.Path());
    const std::string elsewhere = emptyHost.Url("/velmor/patch/pv0003.patch");
    const std::string unpacked = patch3 + "the launcher cannot extract it (解压缩失败c12): ";
    auto publish3 = [this](const std::function<void(const std::string&)>& change) {
        Publish("/velmor/patch/pv0003.patch", SoundPatch("pv0003.patch", change));
    };
    auto cut = [](const std::string& path, size_t length) {
        testsupport::WriteFile(path, testsupport::ReadFile(path).substr(0, length));
    };
    struct Case {
        const char* what;
        std::function<void()> breakHost;
        std::vector<std::string> findings;
    } cases[] = {
        {"transfer cut short",
         [this] { m_pServer->SetFault("/velmor/patch/pv0003.patch", HttpFault::Truncated); },
         {"FAIL " + patch3 + "Content-Length " + size + " but the body has " + half +
          " bytes; players stop before patch 3"}},
        // The contract holds: only reading the archive finds the end missing.
        {"patch cut on disk, served whole",
         [&] { Publish("/velmor/patch/pv0003.patch", sound.substr(0, sound.size() / 2)); },
         {"FAIL " + unpacked + "the archive's central directory was not found"}},
        {"CRC-damaged entry",
         [&] {
             std::string patch = sound;
             size_t data = patch.find("readme.txt") + 10;  // the first entry's data follow its name
             patch[data + 4] = static_cast<char>(patch[data + 4] ^ 0x01);
             Publish("/velmor/patch/pv0003.patch", patch);
         },
         {"FAIL " + unpacked + "entry 'readme.txt': CRC mismatch"}},
        {"update.vaf cut short",
         [&] { publish3([&](const std::string& work) { cut(work + "/update.vaf", 1000); }); },
         {"FAIL " + patch3 + "maps\\a.bin [0, +3000) lies outside update.vaf (1000 bytes)"}},
        {"update.vah cut short",
         [&] { publish3([&](const std::string& work) { cut(work + "/update.vah", 20); }); },
         {"FAIL " + patch3 + "update.vah is no update pack header the merge can read"}},
        {"update.vaf missing",
         [&] { publish3([](const std::string& work) { std::remove((work + "/update.vaf").c_str()); }); },
         {"FAIL " + patch3 + "update.vah without update.vaf: the merge cannot find its other half"}},
        {"Version.ini in a patch",
         [&] {
             publish3([](const std::string& work) {
                 testsupport::WriteFile(work + "/Version.ini", "[Version]\r\nCurrentVersion=3\r\n");
             });
         },
         {"FAIL " + patch3 + "it carries Version.ini, which would replace every player's installation record"}},
        {"delete.lst lines the deletion misreads",
         [&] {
             publish3([](const std::string& work) {
                 // Lines 2 to 6: an empty folder name, a tab, no GBK, a zero byte, a line too long.
                 testsupport::WriteFile(work + "/delete.lst",
                                        "maps\\old.bin\r\nmaps\\\\x.bin\r\nmaps\\y.bin\tz\r\n"
                                        "\xFF\xFF.bin\r\nmaps\\z.bin\0q\r\n"s +
                                            std::string(2048, 'n') + "\r\n");
             });
         },
         {"FAIL " + patch3 + "delete.lst line 2 ('maps\\\\x.bin') has an empty folder or file name",
          "note " + patch3 + "delete.lst line 3 ('maps\\y.bin') holds a tab: what follows it is ignored",
          "FAIL " + patch3 + "delete.lst line 4 ('\\xFF\\xFF.bin') is not GBK text",
          "FAIL " + patch3 + "delete.lst line 5 ('maps\\z.bin') holds a zero byte",
          "FAIL " + patch3 + "delete.lst line 6 is longer than 2047 bytes"}},
        {"non-numeric key",
         [this] { PublishList("[Version]\r\nCheckVersion=2\r\nUpdaterVersion=10\r\nPatchFileVersion=abc\r\n"); },
         {"FAIL http://HOST/velmor/UpdateVersion.ini: PatchFileVersion 'abc' is not a number from 0 to 4294967295 "
          "(the launcher reads it as 0)"}},
        {"missing key",
         [this] { PublishList("[Version]\r\nCheckVersion=2\r\nPatchFileVersion=3\r\n"); },
         {"FAIL http://HOST/velmor/UpdateVersion.ini: no UpdaterVersion in section [Version]"}},
        {"gap in the sequence",
         [this] { PublishList("[Version]\r\nCheckVersion=2\r\nUpdaterVersion=10\r\nPatchFileVersion=4\r\n"); },
         {"FAIL http://HOST/velmor/patch/pv0004.patch: status 404 Not Found: the launcher takes no such answer as the "
          "file; players stop before patch 4"}},
        // The answers of real servers and caches that are not the file, each by its cause.
        {"patch sent compressed",
         [this] { m_pServer->AddHeader("/velmor/patch/pv0003.patch", "Content-Encoding: gzip"); },
         {"FAIL " + patch3 +
          "Content-Encoding gzip: the host sends the file encoded, not as it was published: the "
          "launcher takes no such answer as the file; players stop before patch 3"}},
        {"patch sent chunked",
         [this] { m_pServer->SetFault("/velmor/patch/pv0003.patch", HttpFault::Chunked); },
         {"FAIL " + patch3 +
          "chunked transfer, no Content-Length: the launcher takes the file as unavailable; players "
          "stop before patch 3"}},
        {"patch moved to a host that has not got it",
         [&] { m_pServer->SetRedirect("/velmor/patch/pv0003.patch", "302 Found", elsewhere); },
         {"FAIL " + patch3 + "status 404 Not Found: the launcher takes no such answer as the file (redirected to " +
          elsewhere + "); players stop before patch 3"}},
        {"list saved with a byte-order mark",
         [this] {
             PublishList("\xEF\xBB\xBF[Version]\r\nCheckVersion=2\r\nUpdaterVersion=10\r\nPatchFileVersion=3\r\n");
         },
         {"note http://HOST/velmor/UpdateVersion.ini: the list begins with a UTF-8 byte-order mark; launchers read it "
          "as if it had none"}},
        {"HTML as the launcher",
         [this] { Publish("/velmor/new_updater.exe", "<html><body>soon</body></html>"); },
         {"FAIL http://HOST/velmor/new_updater.exe: not a Windows executable (it begins with '<html><body>soon')"}},
        {"patch host written as a URL",
         [this] { WriteServerList(m_pServer->Url("/velmor/")); },
         {"FAIL updater.uif: server '一服' of group '电信区': the patch host 'http://HOST/velmor/' is a URL with a "
          "path "
          "(the launcher adds /velmor/... itself); write 'HOST': a patch host is written NAME or NAME:PORT"}},
        // Only a note: the page shows, perhaps garbled.
        {"news page without a charset",
         [this] { m_pServer->SetContentType("/news/big.html", "text/html"); },
         {"note http://HOST/news/big.html: Content-Type 'text/html' names no charset"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_pServer = std::make_unique<testsupport::CScriptedHttpServer>(m_hostFolder.Path());
        PublishSoundHost();
        c.breakHost();
        int failures = 0;
        for (const std::string& finding : c.findings) failures += finding.starts_with("FAIL");
        const int notes = static_cast<int>(c.findings.size()) - failures;
        EXPECT_EQ(Velmor("host-check --uif updater.uif " + m_pServer->Host()), failures ? 1 : 0) << m_output;
        for (const std::string& finding : c.findings) EXPECT_TRUE(PrintedLine(finding)) << finding << "\n" << m_output;
        EXPECT_TRUE(Printed(", " + std::to_string(notes) + (notes == 1 ? " note, " : " notes, ") +
                            std::to_string(failures) + " FAIL\n"))
            << m_output;
        if (std::string(c.what) == "patch cut on disk, served whole") std::printf("%s", m_output.c_str());
    }
    // A URL where the host belongs: a usage error that says what to give.
    EXPECT_EQ(Velmor("host-check " + m_pServer->Url("/velmor/")), 2);
    EXPECT_TRUE(
        Printed("is a URL with a path (the launcher adds /velmor/... itself); write '" + m_pServer->Host() + "'"))
        << m_output;
}

// A server list is written as given, but a patch host that players' launchers
// cannot ask is named at once; hosts with a scheme are hosts.
TEST_F(CommandTest, ServerListWithAPatchHostThatIsNoHostIsBuiltWithAWarning) {
    for (std::string host : {"https://patch.example.com:8443", "http://patch.example.com", "patch.example.com"}) {
        WriteServerList(host);
        EXPECT_EQ(m_stderr, "") << host;
    }
    WriteServerList("http://patch.example.com/velmor/");
    EXPECT_EQ(m_stderr,
              "velmor uif: servers.txt: warning: server '一服' of group '电信区': the patch host "
              "'http://patch.example.com/velmor/' is a URL with a path (the launcher adds /velmor/... itself); write "
              "'patch.example.com': a patch host is written NAME or NAME:PORT (patch.example.com, 10.0.0.5:8080), "
              "either of them perhaps after http:// or https://\n");
    EXPECT_TRUE(testsupport::Exists(m_folder / "updater.uif"));
}

// The host written as players' updater.uif may give it: with http:// it is the same host.
TEST_F(CommandTest, HostCheckTakesTheHostWithItsScheme) {
    PublishSoundHost();
    EXPECT_EQ(Velmor("host-check http://" + m_pServer->Host()), 0) << m_output;
    EXPECT_TRUE(PrintedLine("ok   http://HOST/velmor/patch/pv0003.patch: ")) << m_output;
}

TEST_F(CommandTest, HostCheckOfAnUnreachableHost) {
    EXPECT_EQ(Velmor("host-check " + DeadHost()), 1);
    EXPECT_TRUE(Printed("FAIL http://" + DeadHost() + "/velmor/UpdateVersion.ini: no answer")) << m_output;
    EXPECT_EQ(Velmor("host-check"), 2);
    EXPECT_EQ(Velmor("host-check --help"), 0);
}

}  // namespace
}  // namespace enginetest
