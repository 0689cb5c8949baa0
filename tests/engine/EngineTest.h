#pragma once
// What the engine tests share: a fresh game folder (never the current folder), a
// recording window with the surface on it, a worker with its run, and a patch
// host on loopback.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/UpdateRun.h"
#include "engine/surface/UpdateSurface.h"
#include "engine/worker/HttpPatcher.h"
#include "tests/support/LoopbackOnly.h"
#include "tests/support/RecordingWindow.h"
#include "tests/support/ScriptedHttpServer.h"
#include "tests/support/TempFolder.h"

namespace enginetest {

// Bitmaps of the two bars as the window lays them out.
constexpr int kBarBackground = 194;
constexpr int kFileBarFill = 195;
constexpr int kTotalBarFill = 196;

class CEngineTest : public ::testing::Test {
protected:
    CEngineTest();
    ~CEngineTest() override;

    // Writes a file below the host folder, e.g. "/velmor/UpdateVersion.ini".
    void Publish(const std::string& path, const std::string& content);
    void PublishList(const std::string& content) { Publish("/velmor/UpdateVersion.ini", content); }
    void WriteLocalRecord(const std::string& content);
    std::string StatusText() const { return m_window.Text(ESurfaceControl::Status); }
    // Hands the worker the run as m_run now says (the constructor does it once).
    void TakeRun() { m_pPatcher->SetUpdateRun(m_run); }
    // Reads Version.ini into the worker's records, as a run begins.
    void ReadLocalRecord(const std::string& content);
    // The worker's records as a run at patch `current` finds them once it has read a
    // published list up to `target`.
    void SetVersions(uint32_t current, uint32_t target);
    // An executable Game.exe in the game folder that records its arguments.
    void InstallRecordingGame();
    // The arguments the recording game was started with (waits a little for it).
    std::string GameArguments() const;
    // Pumps DownloadStep until it stops returning Continue (bounded).
    static DownloadStepResult DownloadToEnd(CHttpTransfer& transfer, int* steps = nullptr);
    // `size` bytes in which no short piece repeats at a nearby offset.
    static std::string Patterned(size_t size);

    testsupport::CTempFolder m_folder;
    testsupport::CTempFolder m_hostFolder;
    // The game folder, the loopback host and the loopback defaults.
    SUpdateRun m_run;
    testsupport::CRecordingWindow m_window;
    CUpdateSurface m_surface{m_window};
    std::unique_ptr<testsupport::CScriptedHttpServer> m_pServer;
    std::unique_ptr<CHttpPatcher> m_pPatcher;
};

using testsupport::DeadHost;

}  // namespace enginetest
