/*
 * Builds the fixture every engine test shares: a scripted loopback HTTP server serving a temporary
 * host folder, a patcher drawing on the recording surface, and a run aimed at a temporary game
 * folder and that server. Helpers write host files and local version records, install a shell
 * script as Game.exe that captures its launch arguments, pump a transfer to its end and build
 * fixed byte patterns. The constructor hands the finished run to the patcher, so a test that
 * changes m_run afterwards must call TakeRun again.
 */
#include "tests/engine/EngineTest.h"

#include <filesystem>

#include "tests/support/WaitUntil.h"

namespace enginetest {
namespace {

// gtest takes ownership of the environment; the pointer is kept only so registration happens
// during static initialization, before any test runs.
[[maybe_unused]] ::testing::Environment* const g_loopbackOnly =
    ::testing::AddGlobalTestEnvironment(new testsupport::CLoopbackOnly);

}  // namespace

CEngineTest::CEngineTest() {
    // The server is created first because its Host() goes into the run below.
    m_pServer = std::make_unique<testsupport::CScriptedHttpServer>(m_hostFolder.Path());
    m_pPatcher = std::make_unique<CHttpPatcher>(m_surface);
    m_surface.FileProgressBar().Setup(20, 483, kBarBackground, kFileBarFill);
    m_surface.TotalProgressBar().Setup(20, 495, kBarBackground, kTotalBarFill);
    m_run.WorkingFolder = m_folder.Path();
    m_run.SetPatchHost(m_pServer->Host());
    m_run.Defaults = testsupport::LoopbackRunDefaults();
    // Called after every field of m_run is set, so the patcher starts with this folder, host and
    // defaults.
    TakeRun();
}

CEngineTest::~CEngineTest() {
    // Patcher first, then server, both while the folders, window and surface they use still exist.
    m_pPatcher.reset();
    m_pServer.reset();
}

void CEngineTest::Publish(const std::string& path, const std::string& content) {
    // Plain string concatenation, so `path` must begin with "/".
    testsupport::WriteFile(m_hostFolder.Path() + path, content);
}

void CEngineTest::WriteLocalRecord(const std::string& content) {
    testsupport::WriteFile(m_folder / "Version.ini", content);
}

void CEngineTest::ReadLocalRecord(const std::string& content) {
    WriteLocalRecord(content);
    // The patcher reads from disk, so the file has to be written first.
    m_pPatcher->Records().ReadLocalVersion();
}

void CEngineTest::SetVersions(uint32_t current, uint32_t target) {
    // E.g. SetVersions(5, 7) records CurrentVersion=5 locally and PatchFileVersion=7 in the game
    // folder's list, then has the patcher read that list.
    ReadLocalRecord("[Version]\nCheckVersion=2\nCurrentVersion=" + std::to_string(current) + "\n");
    testsupport::WriteFile(
        m_folder / "UpdateVersion.ini",
        "[Version]\nCheckVersion=2\nUpdaterVersion=9\nPatchFileVersion=" + std::to_string(target) + "\n");
    m_pPatcher->Records().ReadVersionList();
}

void CEngineTest::InstallRecordingGame() {
    std::string game = m_folder / "Game.exe";
    // The script writes a temporary file and renames it, so GameArguments never sees half-written
    // arguments.
    testsupport::WriteFile(game,
                           "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/game-arguments.tmp\"\n"
                           "mv \"$(dirname \"$0\")/game-arguments.tmp\" \"$(dirname \"$0\")/game-arguments\"\n");
    // Sets the permissions to owner_all exactly, which makes the script executable.
    std::filesystem::permissions(game, std::filesystem::perms::owner_all);
}

std::string CEngineTest::GameArguments() const {
    std::string file = m_folder / "game-arguments";
    // If the file does not appear while WaitUntil waits, the sentinel is returned instead.
    if (!testsupport::WaitUntil([&] { return testsupport::Exists(file); })) return "<not started>";
    std::string arguments = testsupport::ReadFile(file);
    while (!arguments.empty() && arguments.back() == '\n') arguments.pop_back();
    return arguments;
}

DownloadStepResult CEngineTest::DownloadToEnd(CHttpTransfer& transfer, int* steps) {
    DownloadStepResult result = DownloadContinue;
    int count = 0;
    // The cap keeps a transfer that never finishes from hanging the test; the result is then still
    // DownloadContinue.
    while (result == DownloadContinue && count < 1000000) {
        result = transfer.DownloadStep();
        ++count;
    }
    if (steps) *steps = count;
    return result;
}

std::string CEngineTest::Patterned(size_t size) {
    std::string bytes(size, '\0');
    // E.g. i=1 gives 7, and i=251 gives (1757 + 1) & 0xFF = 222.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

}  // namespace enginetest
