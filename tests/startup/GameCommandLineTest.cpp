// The game's command lines as FinishUpdate hands them to the program runner, byte
// for byte, from the run's game address; the window closes once the game has started, and stays open with the
// reason when it could not.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "engine/surface/UpdateSurface.h"
#include "tests/support/RecordingWindow.h"

namespace {

// One case: the run's HasUifMagic and CurrentGameAddress, and the exact line the runner must
// receive.
struct SGameLineCase {
    const char* Label;
    bool Magic;
    std::string Address;
    std::string Expected;
};

TEST(GameCommandLine, FinishUpdateStartsTheLaunchTablesLineThenClosesTheWindow) {
    // "Game.exe start game " is 20 bytes, so adding 1003 bytes of address makes a 1023-byte line,
    // the bound checked below.
    const std::string longAddress(1100, 'a');
    const std::vector<SGameLineCase> cases = {
        {"magic with an address", true, "10.1.2.3:7000", "Game.exe start game 10.1.2.3:7000"},
        {"magic, empty address: one trailing blank", true, "", "Game.exe start game "},
        {"no magic: the chosen server does not matter", false, "10.1.2.3:7000", "Game.exe start game"},
        {"an address too long for 1024 bytes is cut", true, longAddress,
         "Game.exe start game " + longAddress.substr(0, 1003)},
    };
    for (const SGameLineCase& c : cases) {
        testsupport::CRecordingWindow window;
        CUpdateSurface surface(window);
        std::vector<std::string> lines;
        // Stays at -1 until the runner is called; the runner then records how many closes had
        // already been requested.
        int closesBeforeStart = -1;
        surface.SetProgramRunner([&](const std::string& line) {
            closesBeforeStart = window.CloseRequests();
            lines.push_back(line);
            // A default ProgramStart counts as a successful start, so the window then closes.
            return platform::ProgramStart{};
        });
        SUpdateRun run;
        run.HasUifMagic = c.Magic;
        run.CurrentGameAddress = c.Address;
        surface.SetUpdateRun(run);
        // true asks FinishUpdate to start the game.
        surface.FinishUpdate(true);
        ASSERT_EQ(lines.size(), 1u) << c.Label;
        EXPECT_EQ(lines[0], c.Expected) << c.Label;
        EXPECT_LE(lines[0].size(), 1023u) << c.Label;
        // Zero closes before the runner and one after: the window closes only once the game has
        // started.
        EXPECT_EQ(closesBeforeStart, 0) << c.Label;
        EXPECT_EQ(window.CloseRequests(), 1) << c.Label;
    }
}

TEST(GameCommandLine, AGameThatCannotStartIsNamedWithTheReasonAndTheWindowStaysOpen) {
    using platform::ProgramStartError;
    struct Case {
        platform::ProgramStart start;
        const char* text;
    } cases[] = {
        {{ProgramStartError::NotFound, 0}, "无法启动 Game.exe: 找不到文件.c48"},
        {{ProgramStartError::NeedsWine, 0}, "无法启动 Game.exe: 这是 Windows 程序, 需要安装 wine.c48"},
        {{ProgramStartError::SpawnFailed, EACCES}, "无法启动 Game.exe: Permission denied.c48"},
    };
    for (const Case& c : cases) {
        testsupport::CRecordingWindow window;
        CUpdateSurface surface(window);
        // The runner reports the case's failure without starting anything.
        surface.SetProgramRunner([&](const std::string&) { return c.start; });
        SUpdateRun run;
        run.HasUifMagic = true;
        run.CurrentGameAddress = "10.1.2.3";
        surface.SetUpdateRun(run);
        surface.SetPatchesApplied(true);
        surface.FinishUpdate(true);
        // The reason appears in exactly one message box and also as the status text, and the
        // window is not asked to close.
        EXPECT_EQ(window.MessageBoxTexts(), std::vector<std::string>{c.text});
        EXPECT_EQ(window.Text(ESurfaceControl::Status), c.text) << "the reason replaces 更新完毕";
        EXPECT_EQ(window.CloseRequests(), 0) << c.text;
    }
}

TEST(GameCommandLine, FinishingWithoutTheGameStartsNothing) {
    testsupport::CRecordingWindow window;
    CUpdateSurface surface(window);
    int started = 0;
    // The comma operator counts the call, then returns a default, successful ProgramStart.
    surface.SetProgramRunner([&](const std::string&) { return ++started, platform::ProgramStart{}; });
    SUpdateRun run;
    run.HasUifMagic = true;
    run.CurrentGameAddress = "127.0.0.1";
    surface.SetUpdateRun(run);
    // With false, the update finishes without the game: the runner is never called and the window
    // is not asked to close.
    surface.FinishUpdate(false);
    EXPECT_EQ(started, 0);
    EXPECT_EQ(window.CloseRequests(), 0);
}

}  // namespace
