// `velmor fetch` and `velmor host-check` run as operators run them.
#include <cstdio>
#include <functional>

#include "tests/engine/EngineTest.h"

namespace enginetest {
namespace {

using testsupport::HttpFault;

class CommandTest : public CEngineTest {
protected:
    // Runs the program with the arguments; returns its exit status, output in m_output.
    int Velmor(const std::string& arguments) {
        std::string out = m_folder / "output.txt";
        int status =
            testsupport::RunShell(testsupport::BuildFolder() + "/tools/velmor " + arguments + " >" + out + " 2>&1");
        m_output = testsupport::ReadFile(out);
        return status;
    }
    bool Printed(const std::string& text) const { return m_output.find(text) != std::string::npos; }
    std::string SoundPatch(const std::string& name);
    // A host at patch 3 with a newer launcher, that keeps every rule.
    void PublishSoundHost();

    std::string m_output;
};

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

TEST_F(CommandTest, FetchFailuresPrintTheLaunchersTexts) {
    Publish("/short", std::string(10000, 's'));
    m_pServer->SetFault("/short", HttpFault::Truncated);
    EXPECT_EQ(Velmor("fetch " + m_pServer->Url("/short") + " short"), 1);
    EXPECT_TRUE(Printed("Velmor Updater: The server closed the connection after 5000 of 10000 bytes")) << m_output;
    EXPECT_TRUE(Printed("下载失败Ex: ,18,0 c23-1")) << m_output;

    Publish("/nolength", "x");
    m_pServer->SetFault("/nolength", HttpFault::NoContentLength);
    EXPECT_EQ(Velmor("fetch " + m_pServer->Url("/nolength") + " nolength"), 1);
    EXPECT_TRUE(Printed("下载失败: 无法得到文件信息.c25")) << m_output;

    EXPECT_EQ(Velmor("fetch http://" + DeadHost() + "/x x"), 1);
    EXPECT_TRUE(Printed("Velmor Updater: ")) << m_output;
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

TEST_F(CommandTest, FetchUsage) {
    EXPECT_EQ(Velmor("fetch --help"), 0);
    EXPECT_TRUE(Printed("usage: velmor fetch URL FILE"));
    EXPECT_EQ(Velmor("fetch only-one-argument"), 2);
}

// A sound patch as Python's zipfile writes it (stored, so that a changed byte
// is found by its CRC-32 alone): a loose file, an update pack
// made by mkpack, a delete.lst.
std::string CommandTest::SoundPatch(const std::string& name) {
    std::string work = m_folder / ("make-" + name);
    testsupport::WriteFile(work + "/src/maps/a.bin", std::string(3000, 'a'));
    testsupport::WriteFile(work + "/readme.txt", std::string(5000, 'r'));
    testsupport::WriteFile(work + "/delete.lst", "maps\\old.bin\r\n");
    const std::string velmor = testsupport::BuildFolder() + "/tools/velmor";
    const char* zip =
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:\n"
        "    for name in ('readme.txt', 'update.vah', 'update.vaf', 'delete.lst'): z.write(name)\n";
    testsupport::WriteFile(work + "/zip.py", zip);
    int status =
        testsupport::RunShell("cd " + work + " && " + velmor + " mkpack --from src --folder . >/dev/null" +
                              " && mv data.vah update.vah && mv data.vaf update.vaf" + " && python3 zip.py " + name);
    EXPECT_EQ(status, 0);
    return testsupport::ReadFile(work + "/" + name);
}

// The head of a Windows program: "MZ", and at the offset 0x3C gives, "PE\0\0".
std::string WindowsProgram() {
    std::string program(4096, '\0');
    program.replace(0, 2, "MZ");
    program[0x3C] = static_cast<char>(0x80);
    program.replace(0x80, 4, std::string("PE\0\0", 4));
    return program;
}

void CommandTest::PublishSoundHost() {
    PublishList("[Version]\r\nCheckVersion=2\r\nUpdaterVersion=10\r\nPatchFileVersion=3\r\n");
    Publish("/velmor/patch/pv0002.patch", SoundPatch("pv0002.patch"));
    Publish("/velmor/patch/pv0003.patch", SoundPatch("pv0003.patch"));
    Publish("/velmor/new_updater.exe", WindowsProgram());
}

TEST_F(CommandTest, HostCheckPassesAHostThatKeepsTheContract) {
    PublishSoundHost();
    EXPECT_EQ(Velmor("host-check " + m_pServer->Host()), 0) << m_output;
    std::printf("%s", m_output.c_str());  // the report quotes a whole run
    EXPECT_TRUE(Printed("ok   " + m_pServer->Url("/velmor/patch/pv0003.patch"))) << m_output;
    EXPECT_FALSE(Printed("FAIL http")) << m_output;
    EXPECT_TRUE(Printed(m_pServer->Host() + ": ")) << m_output;
    EXPECT_TRUE(Printed(", 0 FAIL")) << m_output;
    // A base installation is at level 1: patch 1 is never asked for.
    EXPECT_EQ(m_pServer->RequestCount("/velmor/patch/pv0001.patch"), 0);
}

// Each broken host differs from the sound one in one respect, and the FAIL
// line names it.
TEST_F(CommandTest, HostCheckFailsEveryHostPlayersWouldFailOn) {
    struct Case {
        const char* what;
        std::function<void()> breakHost;
        const char* named;
    } cases[] = {
        {"truncated patch", [this] { m_pServer->SetFault("/velmor/patch/pv0003.patch", HttpFault::Truncated); },
         "pv0003.patch: "},
        {"CRC-damaged entry",
         [this] {
             std::string patch = SoundPatch("damaged.patch");
             size_t data = patch.find("readme.txt") + 10;  // the first entry's data follow its name
             patch[data + 4] = static_cast<char>(patch[data + 4] ^ 0x01);
             Publish("/velmor/patch/pv0002.patch", patch);
         },
         "pv0002.patch: the launcher cannot extract it (解压缩失败c12): entry 'readme.txt': CRC mismatch"},
        {"non-numeric key",
         [this] { PublishList("[Version]\r\nCheckVersion=2\r\nUpdaterVersion=10\r\nPatchFileVersion=abc\r\n"); },
         "PatchFileVersion"},
        {"missing key", [this] { PublishList("[Version]\r\nCheckVersion=2\r\nPatchFileVersion=3\r\n"); },
         "no UpdaterVersion in section [Version]"},
        {"gap in the sequence",
         [this] { PublishList("[Version]\r\nCheckVersion=2\r\nUpdaterVersion=10\r\nPatchFileVersion=4\r\n"); },
         "pv0004.patch: "},
        {"HTML as the launcher", [this] { Publish("/velmor/new_updater.exe", "<html><body>soon</body></html>"); },
         "new_updater.exe: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_pServer = std::make_unique<testsupport::CScriptedHttpServer>(m_hostFolder.Path());
        PublishSoundHost();
        c.breakHost();
        EXPECT_EQ(Velmor("host-check " + m_pServer->Host()), 1) << m_output;
        size_t fail = m_output.find("FAIL ");
        ASSERT_NE(fail, std::string::npos) << m_output;
        std::string failLine = m_output.substr(fail, m_output.find('\n', fail) - fail);
        EXPECT_NE(failLine.find(c.named), std::string::npos) << m_output;
        EXPECT_FALSE(Printed(", 0 FAIL")) << m_output;
        if (std::string(c.what) == "CRC-damaged entry") std::printf("%s", m_output.c_str());
    }
    // A URL where the host belongs: a usage error that says what to give.
    EXPECT_EQ(Velmor("host-check " + m_pServer->Url("/velmor/")), 2);
    EXPECT_TRUE(Printed("not a URL: velmor host-check " + m_pServer->Host())) << m_output;
}

TEST_F(CommandTest, HostCheckOfAnUnreachableHost) {
    EXPECT_EQ(Velmor("host-check " + DeadHost()), 1);
    EXPECT_TRUE(Printed("FAIL http://" + DeadHost() + "/velmor/UpdateVersion.ini: no answer")) << m_output;
    EXPECT_EQ(Velmor("host-check"), 2);
    EXPECT_EQ(Velmor("host-check --help"), 0);
}

}  // namespace
}  // namespace enginetest
