// velmor extract as publishers run it: exit status, reasons, Ctrl-C.
#include <gtest/gtest.h>

#include <string>

#include "tests/patcharchive/ZipFixture.h"
#include "tests/support/TempFolder.h"

using namespace ziptest;
using testsupport::BuildFolder;
using testsupport::CTempFolder;
using testsupport::ReadFile;
using testsupport::RunShell;
using testsupport::WriteFile;

namespace {

// Runs velmor extract in a shell, capturing stdout and stderr in files of one temporary work
// folder; each Run overwrites them.
class CmdExtractTest : public ::testing::Test {
protected:
    int Run(const std::string& arguments) {
        return RunShell(BuildFolder() + "/tools/velmor extract " + arguments + " >" + m_work.Path() + "/out 2>" +
                        m_work.Path() + "/err");
    }
    std::string Out() { return ReadFile(m_work / "out"); }
    std::string Err() { return ReadFile(m_work / "err"); }

    CTempFolder m_work;
};

TEST_F(CmdExtractTest, ExtractsAndExitsWithZero) {
    // The first name uses a backslash separator and is written as a subfolder; the 5 bytes
    // reported are alpha plus the empty b.
    WriteFile(m_work / "p.zip", BuildArchive({{.name = "data\\a.txt", .data = "alpha"}, {.name = "b", .data = ""}}));
    EXPECT_EQ(Run(m_work / "p.zip " + m_work / "game"), 0) << Err();
    EXPECT_EQ(ReadFile(m_work / "game/data/a.txt"), "alpha");
    EXPECT_NE(Out().find("extracted 5 bytes"), std::string::npos) << Out();
}

TEST_F(CmdExtractTest, FailureExitsWithOneAndTheReason) {
    // crc 1 replaces the true CRC, so the data fails the check, and no file named a is left
    // behind.
    WriteFile(m_work / "bad.zip", BuildArchive({{.name = "a", .data = "alpha", .crc = 1}}));
    EXPECT_EQ(Run(m_work / "bad.zip " + m_work / "game"), 1);
    EXPECT_NE(Err().find("entry 'a': CRC mismatch"), std::string::npos) << Err();
    EXPECT_FALSE(testsupport::Exists(m_work / "game/a"));
    // A name climbing out of the destination is refused with exit 1.
    WriteFile(m_work / "evil.zip", BuildArchive({{.name = "..\\a", .data = "alpha"}}));
    EXPECT_EQ(Run(m_work / "evil.zip " + m_work / "game"), 1);
    EXPECT_NE(Err().find("refused"), std::string::npos) << Err();
    WriteFile(m_work / "bzip2.zip",
              BuildArchive({{.name = "maps/a.bin", .data = "alpha", .method = 12, .payload = "x"}}));
    EXPECT_EQ(Run(m_work / "bzip2.zip " + m_work / "game"), 1);
    EXPECT_NE(Err().find("entry 'maps\\a.bin': unsupported compression method 12"), std::string::npos) << Err();
    // A missing FOLDER is a usage error with exit 2 and the usage line on stderr; --help prints to
    // stdout and exits with 0.
    EXPECT_EQ(Run(m_work / "bad.zip"), 2);
    EXPECT_EQ(Err(), "velmor extract: missing FOLDER\nusage: velmor extract ARCHIVE FOLDER\n");
    EXPECT_EQ(Run("--help"), 0);
    EXPECT_NE(Out().find("Exit status"), std::string::npos);
}

TEST_F(CmdExtractTest, CtrlCStopsWith130) {
    // Large enough that the extraction is still running when the interrupt arrives.
    WriteFile(m_work / "big.zip", BuildArchive({ZeroEntry("zeros.bin", 512u << 20), {.name = "last", .data = "x"}}));
    const char* script = R"(
import signal, subprocess, sys
child = subprocess.Popen([sys.argv[1], 'extract', sys.argv[2], sys.argv[3]], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, text=True)
line = child.stdout.readline()   # the first progress line: the extraction runs
child.send_signal(signal.SIGINT)
out, err = child.communicate(timeout=60)
sys.exit(0 if child.returncode == 130 and 'stopped' in err and line.startswith('extract:') else 1)
)";
    // The script reads the first progress line before sending SIGINT, so the interrupt lands
    // mid-extraction; it exits with 0 only when velmor ends with 130 and says stopped.
    EXPECT_TRUE(RunPython(script, BuildFolder() + "/tools/velmor " + m_work / "big.zip " + m_work / "game"));
    EXPECT_FALSE(testsupport::Exists(m_work / "game/last"));
}

}  // namespace
