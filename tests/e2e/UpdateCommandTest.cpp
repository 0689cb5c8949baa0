// `velmor update` as a process: the exit status and the last status text of a
// run that does not finish, Ctrl-C in the middle of a download, and a second run
// on the same folder.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include "tests/e2e/GameFolder.h"
#include "tests/e2e/PatchLadder.h"
#include "tests/support/ScriptedHttpServer.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"

namespace e2e {
namespace {

using testsupport::CScriptedHttpServer;
using testsupport::CTempFolder;
using testsupport::HttpFault;

constexpr const char* kList = "[Version]\r\nCheckVersion=2\r\nUpdaterVersion=9\r\nPatchFileVersion=2\r\n";

struct Installation {
    CTempFolder game;
    CTempFolder host;
    std::string record = game / "arguments";
    explicit Installation(const std::string& marker = "") {
        MakeGameFolder(game.Path(), GameVersion{{{"a.bin", "a"}}, {{"Game.exe", RecordingGameScript(record)}}},
                       host / "scratch");
        WriteLocalRecord(game.Path(), 1, marker);
        testsupport::WriteFile(host / "velmor/UpdateVersion.ini", kList);
    }
};

// A patch that Info-ZIP compressed with bzip2, which the launcher does not read.
std::string Bzip2Patch() {
    CTempFolder work;
    testsupport::WriteFile(work / "maps/a.bin", std::string(1000, 'a'));
    EXPECT_EQ(testsupport::RunShell("cd " + work.Path() + " && zip -q -Z bzip2 patch.zip maps/a.bin"), 0);
    return testsupport::ReadFile(work / "patch.zip");
}

// A patch, written by Python's zipfile, whose update pack header is no header.
std::string DamagedHeaderPatch() {
    CTempFolder work;
    EXPECT_EQ(testsupport::RunShell("cd " + work.Path() +
                                    " && python3 -c \"import zipfile; z = zipfile.ZipFile('patch.zip', 'w'); "
                                    "z.writestr('update.vah', 'VAH'); z.writestr('update.vaf', 'x'); z.close()\""),
              0);
    return testsupport::ReadFile(work / "patch.zip");
}

TEST(UpdateCommand, RunThatDoesNotFinishExitsOneWithItsLastText) {
    struct Row {
        const char* name;
        std::string marker;      // of the installation
        std::string patch;       // bytes published as patch 2
        std::string lastLine;    // what velmor update ends with; "GAME" stands for the game folder
        std::string messageBox;  // a line the run printed before, if any
        std::string markerAfter;
    };
    const Row rows[] = {
        {"an archive that is no ZIP", "", "this is not a zip archive",
         "velmor update: 解压缩失败c12: the archive's central directory was not found (GAME/pv0002.patch)", "",
         "EXTRACT_START"},
        {"an archive of a method the launcher does not read", "", Bzip2Patch(),
         "velmor update: 解压缩失败c12: entry 'maps\\a.bin': unsupported compression method 12 (GAME/pv0002.patch)", "",
         "EXTRACT_START"},
        {"an update pack whose header is damaged", "", DamagedHeaderPatch(),
         "velmor update: 更新错误: update header file errorc44: GAME/update.vah is damaged: not an update pack header",
         "", "EXTRACT_END"},
        {"an interrupted pack change", "UPDATE_START", "never fetched", "velmor update: 请重新安装客户端.c05",
         "Velmor Updater: 因为强行结束更新等引起的文件破损.请重新安装客户端.c22", "UPDATE_START"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Installation installation(row.marker);
        testsupport::WriteFile(installation.host / "velmor/patch/pv0002.patch", row.patch);
        CScriptedHttpServer host(installation.host.Path());
        CommandResult run =
            RunCommand(Velmor() + " update --folder " + installation.game.Path() + " --host " + host.Host());
        EXPECT_EQ(run.status, 1);
        std::string output = run.output;
        while (!output.empty() && output.back() == '\n') output.pop_back();
        std::string lastLine = row.lastLine;
        if (size_t game = lastLine.find("GAME/"); game != std::string::npos)
            lastLine.replace(game, 4, installation.game.Path());
        EXPECT_EQ(output.substr(output.rfind('\n') + 1), lastLine) << run.output;
        if (!row.messageBox.empty()) {
            EXPECT_NE(run.output.find(row.messageBox), std::string::npos) << run.output;
        }
        EXPECT_EQ(RecordValue(installation.game.Path(), "StartUpdate"), row.markerAfter);
        EXPECT_EQ(RecordValue(installation.game.Path(), "CurrentVersion"), "1");
        EXPECT_FALSE(testsupport::Exists(installation.record)) << "the game is not started";
    }
}

// A run with nothing to patch ends by starting the game; a game that cannot be
// started is no finished run: the reason is printed and the exit status is 1.
TEST(UpdateCommand, GameThatCannotStartIsPrintedWithItsReasonAndExitsOne) {
    struct Row {
        const char* name;
        std::optional<std::string> game;  // Game.exe's bytes; nothing: no Game.exe
        const char* reason;
    };
    const Row rows[] = {
        {"no Game.exe", std::nullopt, "找不到文件."},
        {"a Windows Game.exe and no wine", std::string("MZ\x90\0", 4), "这是 Windows 程序, 需要安装 wine."},
        {"a Game.exe that is no program", std::string("not a program"), "Permission denied."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Installation installation;
        testsupport::WriteFile(installation.host / "velmor/UpdateVersion.ini",
                               "[Version]\r\nCheckVersion=2\r\nUpdaterVersion=9\r\nPatchFileVersion=1\r\n");
        std::filesystem::remove(installation.game / "Game.exe");
        if (row.game) testsupport::WriteFile(installation.game / "Game.exe", *row.game);
        CScriptedHttpServer host(installation.host.Path());
        // No wine on PATH, no programs in the Wine prefix.
        CTempFolder bin;
        CommandResult run = RunCommand("env PATH='" + bin.Path() + "' WINEPREFIX='" + bin.Path() + "' " + Velmor() +
                                       " update --folder " + installation.game.Path() + " --host " + host.Host());
        std::string text = std::string("无法启动 Game.exe: ") + row.reason + "c48";
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("Velmor Updater: " + text + "\n"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("velmor update: " + text + "\n"), std::string::npos) << run.output;
    }
}

// The chosen host's list is a page of its own (a maintenance notice): the run
// says so, with the URL, before it turns to the default host, whose list it
// then uses to the end.
TEST(UpdateCommand, ChosenHostsListFailureIsPrintedBeforeTheDefaultHostIsAsked) {
    CTempFolder work;
    CPatchLadder ladder(work / "game-arguments");
    CTempFolder chosenRoot;
    testsupport::WriteFile(chosenRoot / "velmor/UpdateVersion.ini", "<html><body>maintenance</body></html>");
    CScriptedHttpServer chosen(chosenRoot.Path());
    CScriptedHttpServer fallback(ladder.HostRoot());
    std::string game = work / "game";
    CopyFolder(ladder.Installation(), game);
    CommandResult run = RunCommand("env VELMOR_DEFAULT_PATCH_HOST=" + fallback.Host() + " " + Velmor() +
                                   " update --no-start --folder '" + game + "' --host " + chosen.Host());
    EXPECT_EQ(run.status, 0) << run.output;
    const std::string report =
        "\n下载失败: Read Profilec08: the list has no UpdaterVersion and no PatchFileVersion in "
        "section [Version] (" +
        chosen.Url("/velmor/UpdateVersion.ini") + ")\n";
    size_t reported = run.output.find(report);
    ASSERT_NE(reported, std::string::npos) << run.output;
    EXPECT_NE(run.output.find("更新完毕", reported), std::string::npos) << run.output;
    EXPECT_EQ(fallback.RequestCount("/velmor/UpdateVersion.ini"), 1);
    EXPECT_EQ(RecordValue(game, "CurrentVersion"), "4");
}

// Starts `velmor update --folder FOLDER --host HOST` (and `extra`) in the
// background, its output into `log`.
pid_t StartUpdate(const std::string& folder, const std::string& patchHost, const std::string& log,
                  const char* extra = nullptr) {
    std::vector<std::string> arguments{"update", "--folder", folder, "--host", patchHost};
    if (extra) arguments.push_back(extra);
    return StartVelmor(arguments, log);
}

TEST(UpdateCommand, CtrlCDuringADownloadStopsTheRunAsClosingTheWindowWould) {
    Installation installation;
    testsupport::WriteFile(installation.host / "velmor/patch/pv0002.patch", NoiseBytes(64 * 1024, 1));
    CScriptedHttpServer host(installation.host.Path());
    host.SetFault("/velmor/patch/pv0002.patch", HttpFault::Trickle);
    std::string log = installation.host / "update.log";

    pid_t child = StartUpdate(installation.game.Path(), host.Host(), log);
    ASSERT_GE(child, 0);
    // Interrupted once the archive has begun to arrive.
    std::string archive = installation.game / "pv0002.patch";
    std::error_code error;
    testsupport::WaitUntil(
        [&] { return std::filesystem::exists(archive) && std::filesystem::file_size(archive, error) > 0; },
        std::chrono::seconds(20));
    kill(child, SIGINT);
    std::optional<int> status = AwaitExit(child);
    ASSERT_TRUE(status) << "velmor update did not end within 10 s of Ctrl-C";
    EXPECT_EQ(*status, 130);
    std::string output = testsupport::ReadFile(log);
    EXPECT_NE(output.find("velmor update: stopped"), std::string::npos) << output;
    EXPECT_LT(std::filesystem::file_size(archive), 64u * 1024) << "the partial archive stays";
    EXPECT_EQ(RecordValue(installation.game.Path(), "CurrentVersion"), "1");
    EXPECT_EQ(RecordValue(installation.game.Path(), "StartUpdate"), "");
    EXPECT_FALSE(testsupport::Exists(installation.record)) << "the game is not started";
}

// One writer per game folder: a second run, of the same user or of another one
// (another lock folder of its own), is refused at once and changes nothing; the
// first brings the folder to the newest release.
TEST(UpdateCommand, ASecondRunOnTheSameFolderIsRefusedWhileTheFirstWorks) {
    CTempFolder work;
    CPatchLadder ladder(work / "game-arguments");
    CScriptedHttpServer host(ladder.HostRoot());
    const std::string list = "/velmor/UpdateVersion.ini";
    host.SetFault(list, HttpFault::Delayed);
    std::string game = work / "game";
    CopyFolder(ladder.Installation(), game);

    pid_t first = StartUpdate(game, host.Host(), work / "first.log", "--no-start");
    ASSERT_GE(first, 0);
    testsupport::WaitUntil([&] { return host.RequestCount(list) > 0; }, std::chrono::seconds(20));
    ASSERT_EQ(host.RequestCount(list), 1);

    CTempFolder otherUsersLocks;
    for (std::string environment : {std::string(), "env XDG_RUNTIME_DIR='" + otherUsersLocks.Path() + "' "}) {
        SCOPED_TRACE(environment.empty() ? "the same user" : "another user");
        CommandResult second =
            RunCommand(environment + Velmor() + " update --no-start --folder '" + game + "' --host " + host.Host());
        EXPECT_EQ(second.status, 1);
        EXPECT_EQ(second.output, "velmor update: 正在执行更新中.c01\n");
    }
    EXPECT_EQ(AwaitExit(first), std::optional<int>(0)) << testsupport::ReadFile(work / "first.log");
    EXPECT_EQ(host.RequestCount(list), 1) << "the first run asked once, the refused runs not at all";
    EXPECT_EQ(DifferenceFrom(ladder.Release(CPatchLadder::kLast), game), "");
    EXPECT_EQ(RecordValue(game, "CurrentVersion"), "4");
}

}  // namespace
}  // namespace e2e
