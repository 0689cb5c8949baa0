// Update runs against the scripted patch host while the window is up: the texts
// arrive in order on the window, a close during the download stops the worker
// first, and the choice shown at close is what the registry keeps.
#include <QLabel>
#include <QMessageBox>
#include <chrono>
#include <filesystem>
#include <thread>

#include "launcher/HoverButton.h"
#include "platform/KeyStore.h"
#include "tests/support/ScriptedHttpServer.h"
#include "tests/window/widgets/WindowFixture.h"

namespace windowtest {
namespace {

// Adds a scripted HTTP host serving files from its own temporary folder, so update runs stay on
// loopback.
class WorkerRunTest : public CWindowTest {
protected:
    // m_hostFolder is declared before m_server, so it already exists when its path is handed to
    // the server here.
    WorkerRunTest() : m_server(m_hostFolder.Path()) {}

    void Publish(const std::string& path, const std::string& content) {
        // The leading slash of the URL path is dropped so the file lands under the host folder,
        // with its parent folders created first.
        std::filesystem::create_directories(std::filesystem::path(m_hostFolder / path.substr(1)).parent_path());
        testsupport::WriteFile(m_hostFolder / path.substr(1), content);
    }

    // Two servers in one group, both published by the scripted host.
    CKestrunDlg& OpenOnHost() {
        UifContent content = MakeContent({3});
        // Every server of the single group points at the scripted host, so whichever one is
        // chosen, the worker downloads from it.
        for (ServerEntry& server : content.Groups[0].Servers) server.PatchHost = m_server.Host();
        WriteConfig(content);
        return OpenWindow();
    }

    std::vector<std::string> TextsOf(int controlId) const {
        // Texts shown for one control, in the order they arrived, empty ones included.
        std::vector<std::string> texts;
        for (const auto& [id, text] : m_texts)
            if (id == controlId) texts.push_back(text);
        return texts;
    }

    std::string Stored(const char* name) {
        CMyRegKey key;
        key.Create(platform::CStoreKey::LocalMachine(), "SOFTWARE\\TALVE\\Velmor");
        std::string text;
        return key.QueryValue(text, name) == 0 ? text : "<missing>";
    }

    void InstallRecordingGame() {
        // A shell script named Game.exe writes its arguments to a temporary file and renames it,
        // so the test never reads a half-written file.
        std::string game = m_folder / "Game.exe";
        testsupport::WriteFile(game,
                               "#!/bin/sh\necho \"$@\" > game-arguments.tmp && mv game-arguments.tmp game-arguments\n");
        std::filesystem::permissions(game, std::filesystem::perms::owner_all);
    }

    // The box the worker shows beside the window, once it is up.
    static QMessageBox* WaitForMessageBox(const CKestrunDlg& window, int milliseconds = 5000) {
        // Any visible message box other than the window counts; null comes back if none appears in
        // time.
        QMessageBox* box = nullptr;
        WaitFor(
            [&] {
                for (QWidget* widget : QApplication::topLevelWidgets())
                    if (widget != &window && widget->isVisible() && widget->inherits("QMessageBox"))
                        box = static_cast<QMessageBox*>(widget);
                return box != nullptr;
            },
            milliseconds);
        return box;
    }

    testsupport::CTempFolder m_hostFolder;
    testsupport::CScriptedHttpServer m_server;
};

TEST_F(WorkerRunTest, EveryCloseDuringTheDownloadStopsTheWorkerThenClosesAndSavesTheChoiceShown) {
    // Installed version 1 against published version 2 leaves one patch to fetch, and the Trickle
    // fault keeps its 256 KiB download running long enough for each close route to land mid-way.
    testsupport::WriteFile(m_folder / "Version.ini", "[Version]\nCheckVersion=2\nCurrentVersion=1\n");
    Publish("/velmor/UpdateVersion.ini", "[Version]\nCheckVersion=2\nPatchFileVersion=2\nUpdaterVersion=1\n");
    Publish("/velmor/patch/pv0002.patch", std::string(256 * 1024, 'p'));
    m_server.SetFault("/velmor/patch/pv0002.patch", testsupport::HttpFault::Trickle);

    enum class Route { CloseButton, Escape, CloseRequest };
    for (Route route : {Route::CloseButton, Route::Escape, Route::CloseRequest}) {
        SCOPED_TRACE(static_cast<int>(route));
        m_texts.clear();
        // Each route opens a fresh window, replacing the previous one, with the recorded texts
        // cleared.
        CKestrunDlg& window = OpenOnHost();
        QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(100, 370));  // server 1
        QTest::mouseClick(window.Button(1), Qt::LeftButton);
        EXPECT_FALSE(window.Button(1)->isEnabled());
        // A nonempty text on label 1006 shows the download has begun.
        ASSERT_TRUE(WaitFor([&] { return !TextsOf(1006).empty() && !TextsOf(1006).back().empty(); }, 20000));
        EXPECT_TRUE(window.Worker().IsThreadRunning());
        EXPECT_EQ(window.Worker().UpdateRun().CurrentPatchHost.Text(), m_server.Host());
        EXPECT_EQ(window.Worker().UpdateRun().WorkingFolder, m_folder.Path());

        EXPECT_EQ(TextsOf(1012), (std::vector<std::string>{"正在接受文件中", "正在下载中", "正在接受文件中 (1/1)"}));
        EXPECT_EQ(window.Label(1012)->text(), QStringLiteral("正在接受文件中 (1/1)"));
        EXPECT_EQ(TextsOf(1007).back(), "(Kb/s)");

        // The window stays usable while the worker downloads: the choice moves on.
        QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(100, 390));  // server 2
        EXPECT_EQ(TheLauncherConfig().SelectedServer, 2u);

        if (route == Route::CloseButton) {
            QTest::mouseClick(window.Button(1019), Qt::LeftButton);
            // Only the close button is expected to return after the worker has stopped; the other
            // routes are waited on below.
            EXPECT_FALSE(window.Worker().IsThreadRunning()) << "the close button waits for the worker";
        } else if (route == Route::Escape) {
            QTest::keyClick(&window, Qt::Key_Escape);
        } else {
            window.close();
        }
        EXPECT_FALSE(window.Button(1019)->isEnabled());
        ASSERT_TRUE(WaitFor([&] { return !window.isVisible(); }));
        EXPECT_FALSE(window.Worker().IsThreadRunning());
        // The registry keeps the choice shown at close, server 2, not server 1, with which the run
        // started.
        EXPECT_EQ(Stored("PATCH_GROUP"), "0");
        EXPECT_EQ(Stored("PATCH_SERVER"), "2");
        EXPECT_LT(testsupport::ReadFile(m_folder / "pv0002.patch").size(), 256u * 1024)
            << "the download did not run to its end";
    }
}

TEST_F(WorkerRunTest, RunWithNothingToPatchClosesTheWindowAndStartsTheGame) {
    // Installed and published versions are both 4, so there is nothing to patch and the run ends
    // in starting the game.
    testsupport::WriteFile(m_folder / "Version.ini", "[Version]\nCheckVersion=2\nCurrentVersion=4\n");
    Publish("/velmor/UpdateVersion.ini", "[Version]\nCheckVersion=2\nPatchFileVersion=4\nUpdaterVersion=1\n");
    InstallRecordingGame();

    CKestrunDlg& window = OpenOnHost();
    QTest::mouseClick(window.Button(1), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !window.isVisible(); }, 20000));
    EXPECT_FALSE(window.Worker().IsThreadRunning());
    EXPECT_EQ(TextsOf(1012), (std::vector<std::string>{"正在接受文件中", "正在下载中", "完毕"}));
    EXPECT_EQ(window.Label(1012)->text(), QStringLiteral("完毕"));
    ASSERT_TRUE(WaitFor([&] { return testsupport::Exists(m_folder / "game-arguments"); }));
    EXPECT_EQ(testsupport::ReadFile(m_folder / "game-arguments"), "start game 127.0.0.1\n");
    EXPECT_EQ(Stored("PATCH_SERVER"), "0");
}

// A game that cannot start is no finished run: a box names it and the reason,
// and the window stays open with that text.
TEST_F(WorkerRunTest, GameThatCannotStartIsShownAndTheWindowStaysOpen) {
    testsupport::WriteFile(m_folder / "Version.ini", "[Version]\nCheckVersion=2\nCurrentVersion=4\n");
    Publish("/velmor/UpdateVersion.ini", "[Version]\nCheckVersion=2\nPatchFileVersion=4\nUpdaterVersion=1\n");
    // No Game.exe in its system folder either.
    testsupport::CScopedEnvironment prefix("WINEPREFIX", m_folder / "wine");

    CKestrunDlg& window = OpenOnHost();
    QTest::mouseClick(window.Button(1), Qt::LeftButton);
    // The worker's box names the game and the reason; answering it with Return ends the worker's
    // run.
    QMessageBox* box = WaitForMessageBox(window, 20000);
    ASSERT_NE(box, nullptr);
    const QString text = QStringLiteral("无法启动 Game.exe: 找不到文件.c48");
    EXPECT_EQ(box->text(), text);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Velmor Updater"));
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return !window.Worker().IsThreadRunning(); }));
    // The short wait gives a close that was wrongly started time to happen before visibility is
    // checked.
    QTest::qWait(100);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.Label(1012)->text(), text);
}

TEST_F(WorkerRunTest, MessageBoxOfTheWorkerLeavesTheWindowUsable) {
    // CheckVersion=1 is not accepted as a version record, so the worker stops on a message box
    // before downloading.
    testsupport::WriteFile(m_folder / "Version.ini", "[Version]\nCheckVersion=1\n");  // not a valid record
    CKestrunDlg& window = OpenOnHost();
    QTest::mouseClick(window.Button(1), Qt::LeftButton);
    QMessageBox* box = WaitForMessageBox(window);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(window.Worker().IsThreadRunning()) << "the worker waits for the answer";
    // While the worker waits for the answer, a click on row 2 still changes the choice.
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(100, 390));
    EXPECT_EQ(TheLauncherConfig().SelectedServer, 2u) << "the window answers meanwhile";
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return !window.Worker().IsThreadRunning(); }));
    EXPECT_EQ(window.Label(1012)->text(), QStringLiteral("请安装新的客户端.c20"));
    EXPECT_TRUE(window.isVisible());
}

}  // namespace
}  // namespace windowtest
