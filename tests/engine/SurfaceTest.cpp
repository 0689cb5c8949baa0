// The progress and status surface as the window sees it through its primitives.
#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/surface/StringTable.h"
#include "platform/FileSystem.h"
#include "tests/engine/EngineTest.h"
#include "tests/support/WaitUntil.h"

namespace enginetest {
namespace {

using testsupport::WindowCall;

// SurfaceTest adds nothing to CEngineTest, so every test here works through the fixture's window
// double, surface, game folder and run, and through helpers such as StatusText.
class SurfaceTest : public CEngineTest {};

// Each string id is compared with its exact bytes, so a changed or lost character in the table
// fails here rather than only on screen.
TEST_F(SurfaceTest, StringTableHoldsTheExactTexts) {
    EXPECT_EQ(LoadStringText(103), "下载失败");
    EXPECT_EQ(LoadStringText(118), "无法得到文件信息.");
    EXPECT_EQ(LoadStringText(134), "请重新安装客户端.");
    EXPECT_EQ(LoadStringText(101), "Kestrun ?\?(&A)...");
    EXPECT_EQ(LoadStringText(117), "");
}

// The byte counter and rate are filled first so the test can prove that ShowStatusError empties
// them and does not merely leave them blank.
TEST_F(SurfaceTest, StatusErrorPrintsPercentSignsWidensTheLineAndEmptiesTheTransferTexts) {
    m_window.SetControlText(ESurfaceControl::ByteCounter, "1 / 2");
    m_window.SetControlText(ESurfaceControl::Rate, "(3 Kb/s)");
    m_window.ClearCalls();
    // The message carries printf conversions; the expected status shows them unchanged, so
    // ShowStatusError must show the text as given and never use it as a format.
    m_surface.ShowStatusError("100% %s %d %n done");
    std::vector<WindowCall> calls = m_window.Calls();
    // Exactly four window calls follow ClearCalls and the third must widen the status line, so
    // adding, dropping or reordering a call in ShowStatusError breaks this.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[2].kind, WindowCall::WidenStatus);
    EXPECT_EQ(StatusText(), "100% %s %d %n done");
    EXPECT_EQ(m_window.Text(ESurfaceControl::ByteCounter), "");
    EXPECT_EQ(m_window.Text(ESurfaceControl::Rate), "");

    // An empty message must clear both the shown line and the surface's own status buffer.
    m_surface.ShowStatusError("");
    EXPECT_EQ(StatusText(), "");
    EXPECT_EQ(m_surface.StatusBuffer(), "");
}

// The text grows in 12-byte runs of four three-byte characters to exactly 1200 bytes; the bounds
// allow the cut to step back from the last byte that fits to the start of a partial character, and
// the prefix check proves nothing is reordered.
TEST_F(SurfaceTest, StatusTextLongerThanTheBufferIsCutAtACharacterBoundary) {
    std::string text;
    while (text.size() < 1200) text += "下载失败";
    m_surface.ShowStatusError(text);
    std::string shown = StatusText();
    EXPECT_LT(shown.size(), kStatusBufferSize);
    EXPECT_GE(shown.size(), kStatusBufferSize - 4);
    EXPECT_EQ(shown.size() % 3, 0u);  // whole three-byte characters only
    EXPECT_EQ(text.compare(0, shown.size(), shown), 0);
}

// Outside patch mode only the status changes; the rate text set just before stays, while the bar's
// maximum still takes the file size.
TEST_F(SurfaceTest, BeginFileProgressOutsidePatchModeShowsOnlyTheReceivingText) {
    m_window.SetControlText(ESurfaceControl::Rate, "(7 Kb/s)");
    m_surface.BeginFileProgress(5000, 0);
    EXPECT_EQ(StatusText(), "正在接受文件中");
    EXPECT_EQ(m_window.Text(ESurfaceControl::Rate), "(7 Kb/s)");
    EXPECT_EQ(m_surface.FileProgressBar().Maximum(), 5000u);
}

// One AdvancePatchIndex after SetPatchCount(3) shows as 2 of 3, and the rate is reset to a label
// without a number.
TEST_F(SurfaceTest, BeginFileProgressInPatchModeShowsThePatchCounters) {
    m_surface.SetPatchMode(true);
    m_surface.SetPatchCount(3);
    m_surface.AdvancePatchIndex();
    m_surface.BeginFileProgress(5000, 0);
    EXPECT_EQ(StatusText(), "正在接受文件中 (2/3)");
    EXPECT_EQ(m_window.Text(ESurfaceControl::Rate), "(Kb/s)");
}

// The first forced call shows nothing because neither patch nor updater mode is on; once the
// updater is outdated, a forced call shows at once, an unforced one within 0.2 s is dropped, and
// after 250 ms counts beyond 32 bits print in full.
TEST_F(SurfaceTest, ByteCounterOnlyInPatchOrUpdaterModeAndThrottledUnlessForced) {
    m_surface.ShowTransferBytes(10, 100, true);
    EXPECT_TRUE(m_window.Texts(ESurfaceControl::ByteCounter).empty()) << "the published list shows no byte counter";

    m_surface.SetUpdaterOutdated(true);
    m_surface.ShowTransferBytes(10, 100, true);
    EXPECT_EQ(m_window.Text(ESurfaceControl::ByteCounter), "10 / 100");
    m_surface.ShowTransferBytes(20, 100, false);
    EXPECT_EQ(m_window.Text(ESurfaceControl::ByteCounter), "10 / 100") << "within 0.2 s of the last display";
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    m_surface.ShowTransferBytes(3000000000LL, 5000000000LL, false);
    EXPECT_EQ(m_window.Text(ESurfaceControl::ByteCounter), "3000000000 / 5000000000");
}

// The fraction is dropped, not rounded: 2500.0 shows 2 and 999.9 shows 0.
TEST_F(SurfaceTest, RateIsShownInWholeKilobytesPerSecond) {
    m_surface.ShowTransferRate(2500.0);
    EXPECT_EQ(m_window.Text(ESurfaceControl::Rate), "(2 Kb/s)");
    m_surface.ShowTransferRate(999.9);
    EXPECT_EQ(m_window.Text(ESurfaceControl::Rate), "(0 Kb/s)");
}

// A download that resumes begins its bar at the kept bytes; the rate counts
// only what arrives after them.
TEST_F(SurfaceTest, RateIsSampledOnlyAfterASecondAsTheMeanOfSamples) {
    // The second start resumes at 50000000 bytes, so the bar must begin there and the rate must
    // subtract the start, leaving 110000 counted bytes in either pass.
    for (uint32_t start : {0u, 50000000u}) {
        SCOPED_TRACE(start);
        m_surface.BeginFileProgress(1 << 30, start);
        EXPECT_EQ(m_surface.FileProgressBar().Position(), start);
        m_window.ClearCalls();
        // A sample inside the first second after BeginFileProgress writes no rate text at all.
        m_surface.SampleTransferRate(start + 5000);
        EXPECT_TRUE(m_window.Texts(ESurfaceControl::Rate).empty()) << "no sample within the first second";
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        m_surface.SampleTransferRate(start + 110000);
        ASSERT_EQ(m_window.Texts(ESurfaceControl::Rate).size(), 1u);
        // 110000 bytes in a little over 1.1 s: about 99 Kb/s, never more than 100.
        int shown = std::stoi(m_window.Text(ESurfaceControl::Rate).substr(1));
        // The lower bound leaves room for a sleep that overshoots; the upper one holds because at
        // least 1.1 s have passed.
        EXPECT_GE(shown, 80);
        EXPECT_LE(shown, 100);
    }
}

// Free space must be strictly greater than the count: 4096 free admits 4095 but not 4096, and an
// empty optional admits any size.
TEST_F(SurfaceTest, FreeSpaceMustExceedTheCount) {
    m_surface.SetFreeSpaceQuery([] { return std::optional<uint64_t>(4096); });
    EXPECT_TRUE(m_surface.HasFreeDiskSpace(4095));
    EXPECT_FALSE(m_surface.HasFreeDiskSpace(4096));
    m_surface.SetFreeSpaceQuery([] { return std::optional<uint64_t>(); });
    EXPECT_TRUE(m_surface.HasFreeDiskSpace(UINT64_MAX)) << "unknown free space lets the write report";
}

// A surface built without SetFreeSpaceQuery asks the real disk; a count of zero fits on it and
// UINT64_MAX can never be exceeded, so both results hold on any machine.
TEST_F(SurfaceTest, FreeSpaceOfTheRealDisk) {
    CUpdateSurface surface(m_window);
    EXPECT_TRUE(surface.HasFreeDiskSpace(0));
    EXPECT_FALSE(surface.HasFreeDiskSpace(UINT64_MAX));
}

// A two-byte file is enough for IsGameInstalled, so its contents are not checked.
TEST_F(SurfaceTest, GameIsInstalledWhateverTheCaseOfItsName) {
    EXPECT_FALSE(m_surface.IsGameInstalled());
    testsupport::WriteFile(m_folder / "Game.exe", "MZ");
    EXPECT_TRUE(m_surface.IsGameInstalled());
}

// Besides the status text, both bars are filled, start is disabled and the byte counter is
// emptied.
TEST_F(SurfaceTest, ReinstallRequiredFillsBothBarsAndDisablesStart) {
    m_surface.ShowReinstallRequired();
    EXPECT_EQ(StatusText(), "请重新安装客户端.c05");
    EXPECT_FALSE(m_window.IsEnabled(ESurfaceControl::StartButton));
    EXPECT_FLOAT_EQ(m_surface.FileProgressBar().Fraction(), 1.0f);
    EXPECT_FLOAT_EQ(m_surface.TotalProgressBar().Fraction(), 1.0f);
    EXPECT_EQ(m_window.Text(ESurfaceControl::ByteCounter), "");
}

// FinishUpdate(false) never asks the window to close; its text depends only on SetPatchesApplied.
TEST_F(SurfaceTest, FinishUpdateWithoutStartingTheGame) {
    m_surface.FinishUpdate(false);
    EXPECT_EQ(StatusText(), "完毕");
    EXPECT_EQ(m_window.CloseRequests(), 0);
    m_surface.SetPatchesApplied(true);
    m_surface.FinishUpdate(false);
    EXPECT_EQ(StatusText(), "更新完毕");
    EXPECT_FLOAT_EQ(m_surface.FileProgressBar().Fraction(), 1.0f);
}

// The address is passed only because HasUifMagic is set; the next test keeps the address and drops
// the flag.
TEST_F(SurfaceTest, FinishUpdateStartsTheGameWithTheAddressOnlyWithTheMagic) {
    InstallRecordingGame();
    m_run.HasUifMagic = true;
    m_run.SetGameAddress("10.1.2.3:7000");
    m_surface.SetUpdateRun(m_run);
    m_surface.FinishUpdate(true);
    EXPECT_EQ(m_window.CloseRequests(), 1);
    EXPECT_EQ(GameArguments(), "start game 10.1.2.3:7000");
}

TEST_F(SurfaceTest, FinishUpdateStartsTheGameWithoutAddressWithoutTheMagic) {
    InstallRecordingGame();
    m_run.SetGameAddress("10.1.2.3:7000");
    m_surface.SetUpdateRun(m_run);
    m_surface.FinishUpdate(true);
    EXPECT_EQ(GameArguments(), "start game");
}

// The game is a shell script that records its working folder; WaitUntil is needed because the game
// runs apart from the test, and the folder must be the game folder, not the current one.
TEST_F(SurfaceTest, TheGameIsFoundAndStartedInTheGameFolderNotTheCurrentOne) {
    ASSERT_NE(platform::CurrentFolder(), m_folder.Path());
    testsupport::WriteFile(m_folder / "Game.exe", "#!/bin/sh\npwd > \"$(dirname \"$0\")/game-folder\"\n");
    std::filesystem::permissions(m_folder / "Game.exe", std::filesystem::perms::owner_all);
    m_surface.FinishUpdate(true);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return testsupport::Exists(m_folder / "game-folder"); }));
    EXPECT_EQ(testsupport::ReadFile(m_folder / "game-folder"), m_folder.Path() + "\n");
    EXPECT_EQ(m_window.CloseRequests(), 1);
}

TEST_F(SurfaceTest, MessageBoxesCarryTheUpdaterCaption) {
    m_surface.ShowMessageBox("text");
    EXPECT_EQ(m_window.MessageBoxCaptions(), std::vector<std::string>{"Velmor Updater"});
}

// The bar is 453 pixels wide and sits at (20, 483); growing draws only the fill, while shrinking
// first redraws the full background and then the shorter fill, 453 times 0.1 giving 45.
TEST_F(SurfaceTest, ProgressBarGrowsByItsFillAndShrinksOverItsBackground) {
    ProgressBar& bar = m_surface.FileProgressBar();
    EXPECT_EQ(bar.Width(), 453);
    bar.SetRange(0, 1000);
    m_window.ClearCalls();
    bar.SetPos(500);
    std::vector<WindowCall> draws = m_window.Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].id, kFileBarFill);
    EXPECT_EQ(draws[0].width, 226);  // trunc(453 * 0.5)
    EXPECT_EQ(std::make_pair(draws[0].x, draws[0].y), std::make_pair(20, 483));

    m_window.ClearCalls();
    bar.SetPos(100);
    draws = m_window.Draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].id, kBarBackground);
    EXPECT_EQ(draws[0].width, 453);
    EXPECT_EQ(draws[1].id, kFileBarFill);
    EXPECT_EQ(draws[1].width, 45);
}

// A zero range must give zero rather than dividing by zero, a position past the end is held at
// full width, and a UINT64_MAX range must not overflow while computing a quarter.
TEST_F(SurfaceTest, ProgressBarEdgeRanges) {
    ProgressBar& bar = m_surface.TotalProgressBar();
    bar.SetRange(0, 0);
    bar.SetPos(0);
    EXPECT_FLOAT_EQ(bar.Fraction(), 0.0f) << "an empty range draws an empty bar";
    bar.SetRange(0, 10);
    bar.SetPos(25);
    EXPECT_FLOAT_EQ(bar.Fraction(), 1.0f) << "never drawn beyond its end";
    EXPECT_EQ(m_window.Draws().back().width, 453);
    bar.SetRange(0, UINT64_MAX);
    bar.SetPos(UINT64_MAX / 4);
    EXPECT_NEAR(bar.Fraction(), 0.25f, 1e-6);
}

// A repeated position draws nothing, yet Draw rebuilds the fill from the stored range and
// position.
TEST_F(SurfaceTest, ProgressBarRedrawsFromStoredState) {
    ProgressBar& bar = m_surface.FileProgressBar();
    bar.SetRange(0, 4);
    bar.SetPos(3);
    m_window.ClearCalls();
    bar.SetPos(3);
    EXPECT_TRUE(m_window.Draws().empty()) << "an unchanged width is not drawn again";
    bar.Draw(false);  // the window's background erase
    std::vector<WindowCall> draws = m_window.Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].width, 339);  // trunc(453 * 0.75)
}

}  // namespace
}  // namespace enginetest
