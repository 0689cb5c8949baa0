// Which folder the launcher works on, as the player starts it: from the menu (in
// the home folder), from a copy inside the game folder, with --folder, or in the
// game folder itself. The folder it opened is the one whose lock file it took,
// and it is the one remembered for the next start.
#include <filesystem>

#include "platform/NamedMutex.h"
#include "tests/startup/window/LauncherFolderTest.h"

namespace startuptest {
namespace {

class GameFolderStartTest : public CLauncherFolderTest {};

TEST_F(GameFolderStartTest, TheLauncherOpensTheFolderEachWayOfStartingItFinds) {
    namespace fs = std::filesystem;
    const std::string game = m_folder / "game";
    const std::string elsewhere = m_folder / "home";
    const std::string other = m_folder / "other-game";
    fs::create_directories(elsewhere);
    fs::create_directories(other);
    fs::copy_file(game + "/updater.uif", other + "/updater.uif");
    struct Case {
        const char* label;
        std::string startIn;
        std::vector<std::string> arguments;
        std::string remembered;  // empty: nothing remembered
        bool copyIntoGame;       // started as a copy of the launcher in the game folder
    } cases[] = {
        {"in the game folder", game, {}, other, false},
        {"with --folder from the home folder", elsewhere, {"--folder", game}, other, false},
        {"with --folder=DIR, relative", elsewhere, {"--folder=../game"}, "", false},
        {"a copy in the game folder, started from the home folder", elsewhere, {}, other, true},
        {"from the menu, the folder of the last start", elsewhere, {}, game, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const std::string& folder : {game, other}) fs::remove(folder + "/" + platform::kFolderLockFile);
        fs::remove_all(m_folder / "config");
        if (!c.remembered.empty()) testsupport::WriteFile(m_folder / "config/velmor/game-folder", c.remembered + "\n");
        std::string program = Launcher();
        if (c.copyIntoGame) {
            program = game + "/velmor-launcher";
            fs::copy_file(Launcher(), program, fs::copy_options::overwrite_existing);
        }
        CChildProcess launcher(program, c.arguments, c.startIn, Environment(), m_folder / "launcher.err");
        std::optional<SXWindow> window = WaitForWindow(launcher.Pid(), IsMainWindow, 30000);
        ASSERT_TRUE(window) << ReadIfAny(m_folder / "launcher.err");
        EXPECT_TRUE(fs::exists(game + "/" + platform::kFolderLockFile)) << "the game folder is the one opened";
        EXPECT_FALSE(fs::exists(other + "/" + platform::kFolderLockFile));
        EXPECT_FALSE(fs::exists(elsewhere + "/" + platform::kFolderLockFile));
        EXPECT_EQ(ReadIfAny(m_folder / "config/velmor/game-folder"), game + "\n") << "remembered for the next start";
        if (c.copyIntoGame) fs::remove(program);
    }
}

// Nothing to find and no folder picked: the launcher says what is missing and
// ends, as it does without updater.uif.
TEST_F(GameFolderStartTest, WithoutAnyGameFolderTheChooserIsShownAndCancellingEnds) {
    const std::string elsewhere = m_folder / "home";
    std::filesystem::create_directories(elsewhere);
    CChildProcess launcher(Launcher(), {}, elsewhere, Environment(), m_folder / "launcher.err");
    std::optional<SXWindow> chooser = WaitForWindow(
        launcher.Pid(),
        [](const SXWindow& window) { return window.Title.find("请选择游戏文件夹") != std::string::npos; }, 30000);
    ASSERT_TRUE(chooser) << ReadIfAny(m_folder / "launcher.err");
    ASSERT_TRUE(PressKey(*chooser, "Escape"));
    std::optional<SXWindow> box = WaitForWindow(
        launcher.Pid(),
        [](const SXWindow& window) { return window.Title == "Velmor Updater" && !IsMainWindow(window); }, 30000);
    ASSERT_TRUE(box);
    ASSERT_TRUE(PressKey(*box, "Return"));
    EXPECT_EQ(launcher.WaitForExit(20000), 0);
    EXPECT_EQ(ReadIfAny(m_folder / "launcher.err"), "Error: updater.uif File Not Found!\n");
}

}  // namespace
}  // namespace startuptest
