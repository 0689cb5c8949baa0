/*
 * Tests the program-start layer: how SplitCommandLine splits a Windows-style command line, how
 * RunProgram finds a program in a working folder without regard to case, its hand-off of Windows
 * executables to a wine found on PATH, the error it returns when nothing starts, and
 * SystemFolder's path under WINEPREFIX. The started programs are shell scripts that record their
 * arguments in a file, and AwaitFile polls for that file because RunProgram returns before the
 * script has run.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "platform/Clock.h"
#include "platform/Process.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempFolder.h"

using namespace platform;
using testsupport::CTempFolder;

namespace {

void WriteScript(const std::string& path, const std::string& body) {
    testsupport::WriteFile(path, "#!/bin/sh\n" + body);
    // Mode 0755 sets the execute bits; a file without them fails to start with EACCES, as the
    // Plain.exe case shows.
    chmod(path.c_str(), 0755);
}

// The started program writes its file some time after RunProgram returns.
std::string AwaitFile(const std::string& path) {
    // Polls at most 500 times at 10 ms, about five seconds, and returns an empty string if the
    // file never appears.
    for (int i = 0; i < 500 && !testsupport::Exists(path); ++i) SleepMilliseconds(10);
    // The shell's redirection creates the file before printf writes to it, so a short pause lets
    // the content arrive before it is read.
    SleepMilliseconds(20);
    return testsupport::Exists(path) ? testsupport::ReadFile(path) : "";
}

}  // namespace

TEST(Process, SplitsByTheWindowsRules) {
    struct Case {
        const char* line;
        std::vector<std::string> args;
    } cases[] = {
        {"Game.exe start game 127.0.0.1", {"Game.exe", "start", "game", "127.0.0.1"}},
        {"Game.exe start game ", {"Game.exe", "start", "game"}},
        {"\"C:\\Program Files\\a.exe\" x", {"C:\\Program Files\\a.exe", "x"}},
        {"a.exe \"two words\" \\\"q\\\" c:\\dir\\", {"a.exe", "two words", "\"q\"", "c:\\dir\\"}},
        {"a.exe \\\\\"x y\" a\\\\\\\"b", {"a.exe", "\\x y", "a\\\"b"}},
        {"a.exe \"a\"\"b\"", {"a.exe", "a\"b"}},
        {"", {}},
    };
    // Backslashes matter only before a quote: in the fifth case two backslashes and a quote give
    // one backslash and open a quoted part, and three give one backslash and a literal quote.
    // Inside quotes a doubled quote is one quote, and neither a trailing blank nor an empty line
    // adds an empty argument.
    for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
}

TEST(Process, FindsTheProgramWithoutRegardToCaseAndPassesArguments) {
    CTempFolder folder;
    // The program is found in the working folder and starts there: its args.txt lands in it.
    WriteScript(folder / "Game.exe", "printf '%s|' \"$@\" > args.txt\n");
    // The line names game.exe while the file is Game.exe; the script's "$@" excludes the program
    // name.
    ASSERT_TRUE(RunProgram("game.exe start game 10.0.0.1:5000", folder.Path()));
    EXPECT_EQ(AwaitFile(folder / "args.txt"), "start|game|10.0.0.1:5000|");
    EXPECT_FALSE(RunProgram("NoSuchProgram.exe", folder.Path()));
    EXPECT_FALSE(RunProgram("", folder.Path()));
}

TEST(Process, StartsWindowsProgramsThroughWine) {
    CTempFolder folder;
    CTempFolder bin;
    WriteScript(bin / "wine", "printf '%s|' \"$@\" > \"$(dirname \"$1\")/wine.txt\"\n");
    testsupport::WriteFile(folder / "Config.exe", std::string("MZ\x90\0", 4));
    bool started = false;
    {
        testsupport::CScopedEnvironment path("PATH", bin.Path() + ":" + std::getenv("PATH"));
        started = static_cast<bool>(RunProgram("config.exe /quiet", folder.Path()));
    }
    ASSERT_TRUE(started);
    // The path keeps the file's own spelling, Config.exe, not the command line's config.exe.
    EXPECT_EQ(AwaitFile(folder / "wine.txt"), folder.Path() + "/Config.exe|/quiet|");
}

TEST(Process, SaysWhyAProgramDidNotStart) {
    CTempFolder folder;
    // The folder stays empty, so a PATH of this folder alone has no wine to find.
    CTempFolder bin;  // PATH without wine
    testsupport::WriteFile(folder / "Windows.exe", std::string("MZ\x90\0", 4));
    testsupport::WriteFile(folder / "Plain.exe", "not a program and not executable");
    struct Case {
        const char* line;
        ProgramStartError error;
        int systemError;
    } cases[] = {
        {"Missing.exe start game", ProgramStartError::NotFound, 0},
        {"Windows.exe start game", ProgramStartError::NeedsWine, 0},
        {"Plain.exe", ProgramStartError::SpawnFailed, EACCES},
    };
    testsupport::CScopedEnvironment path("PATH", bin.Path());
    for (const Case& c : cases) {
        ProgramStart start = RunProgram(c.line, folder.Path());
        EXPECT_FALSE(start) << c.line;
        EXPECT_EQ(start.Error, c.error) << c.line;
        // SystemError holds errno only for SpawnFailed; the other reasons leave it at 0.
        EXPECT_EQ(start.SystemError, c.systemError) << c.line;
    }
}

TEST(Process, SystemFolderIsTheWinePrefixs) {
    {
        testsupport::CScopedEnvironment prefix("WINEPREFIX", "/opt/prefix");
        EXPECT_EQ(SystemFolder(), "/opt/prefix/drive_c/windows/system32");
    }
    testsupport::CScopedEnvironment prefix("WINEPREFIX", std::string(300, 'p'));
    // A 300-character prefix yields an empty string rather than a path.
    EXPECT_EQ(SystemFolder(), "");
}
