/*
 * Drives one update worker, run on the caller's thread, against a scripted HTTP host and a
 * temporary game folder. Patches are staged as loose files, an optional update pack renamed from a
 * built game pack, and an optional delete.lst, then zipped into the host folder. Each run after
 * the first builds a new window, surface and worker, so the next launcher start begins with none
 * of the previous one's state. The worker refers to the surface, and the surface refers to the
 * window. They are therefore torn down in that order, worker first.
 */
#include "tests/e2e/PatchBench.h"

#include <filesystem>
#include <stdexcept>

#include "engine/records/PatchHost.h"
#include "tests/support/LoopbackOnly.h"

namespace fs = std::filesystem;

namespace e2e {
namespace {

// One background shared by both progress bars, with a different fill for each.
constexpr int kBarBackground = 194;
constexpr int kFileBarFill = 195;
constexpr int kTotalBarFill = 196;

// Throws with the command and its output, so a failed publish ends the test instead of serving a
// half-built archive.
void Shell(const std::string& command) {
    CommandResult result = RunCommand(command);
    if (result.status != 0) throw std::runtime_error(command + " failed: " + result.output);
}

}  // namespace

void CHookedWindow::SetControlText(ESurfaceControl control, const std::string& text) {
    // Records the text first, so a hook that reads Status() already sees the new line.
    CRecordingWindow::SetControlText(control, text);
    if (control == ESurfaceControl::Status && onStatus) onStatus(text);
}

CPatchBench::CPatchBench() {
    m_pServer = std::make_unique<testsupport::CScriptedHttpServer>(m_hostFolder.Path());
    NewLauncher();
}

CPatchBench::~CPatchBench() {
    // The worker goes before the host it may still be talking to, and both go before the temporary
    // folders are removed.
    m_pPatcher.reset();
    m_pServer.reset();
}

void CPatchBench::NewLauncher() {
    // The worker holds the surface, and the surface holds the window, so they are released in that
    // order before the window is replaced.
    m_pPatcher.reset();
    m_pSurface.reset();
    m_started.clear();
    m_pWindow = std::make_unique<CHookedWindow>();
    m_pSurface = std::make_unique<CUpdateSurface>(*m_pWindow);
    m_pSurface->FileProgressBar().Setup(20, 483, kBarBackground, kFileBarFill);
    m_pSurface->TotalProgressBar().Setup(20, 495, kBarBackground, kTotalBarFill);
    // Records the command line instead of starting anything; `m_started` was cleared above, so
    // Started() reports only this launcher's starts.
    m_pSurface->SetProgramRunner([this](const std::string& commandLine) {
        m_started.push_back(commandLine);
        return platform::ProgramStart{};
    });
    m_pPatcher = std::make_unique<CHttpPatcher>(*m_pSurface);
    SUpdateRun run;
    run.WorkingFolder = m_folder.Path();
    run.SetPatchHost(m_pServer->Host());
    run.SetGameAddress("10.0.0.7:7100");
    run.HasUifMagic = true;
    run.Defaults = testsupport::LoopbackRunDefaults();
    m_pPatcher->SetUpdateRun(run);
}

void CPatchBench::Install(const FileSet& packed, uint32_t currentVersion, const std::string& marker) {
    // Pack only: the installed folder gets no loose files.
    MakeGameFolder(Folder(), GameVersion{packed, {}}, m_scratch / "installed");
    WriteLocalRecord(Folder(), currentVersion, marker);
}

void CPatchBench::PublishPatch(uint32_t number, const PatchContent& content) {
    std::string stage = m_scratch / ("stage" + std::to_string(number));
    // Cleared first, so files from an earlier publish of the same number do not end up in this
    // archive.
    fs::remove_all(stage);
    fs::create_directories(stage);
    for (const auto& [path, bytes] : content.loose) testsupport::WriteFile(stage + "/" + path, bytes);
    if (content.update) {
        std::string packFolder = m_scratch / "update-pack";
        MakeGameFolder(packFolder, GameVersion{*content.update, {}}, m_scratch / "update-source");
        // Built as a game pack, then renamed to the update.vah/update.vaf names the patch carries.
        fs::rename(packFolder + "/data.vah", stage + "/update.vah");
        fs::rename(packFolder + "/data.vaf", stage + "/update.vaf");
    }
    if (content.deleteList) testsupport::WriteFile(stage + "/delete.lst", *content.deleteList);
    std::string archive = m_hostFolder.Path() + "/velmor/patch/" + PatchFileName(number);
    fs::create_directories(fs::path(archive).parent_path());
    // Removed first because Info-ZIP's zip adds to an existing archive rather than replacing it.
    fs::remove(archive);
    // Running zip from inside the stage makes entry paths relative to it; -X leaves out extra file
    // attributes.
    Shell("cd '" + stage + "' && zip -q -r -X '" + archive + "' .");
}

void CPatchBench::PublishList(uint32_t patchFileVersion, uint32_t updaterVersion) {
    testsupport::WriteFile(m_hostFolder / "velmor/UpdateVersion.ini",
                           "[Version]\r\nCheckVersion=2\r\nUpdaterVersion=" + std::to_string(updaterVersion) +
                               "\r\nPatchFileVersion=" + std::to_string(patchFileVersion) + "\r\n");
}

void CPatchBench::PublishFile(const std::string& path, const std::string& content) {
    testsupport::WriteFile(m_hostFolder / path, content);
}

uint64_t CPatchBench::PublishedSize(uint32_t number) const {
    return fs::file_size(m_hostFolder.Path() + "/velmor/patch/" + PatchFileName(number));
}

GameContent CPatchBench::Content() {
    // Releases the worker's pack object before the folder's pack is read, since only one may exist
    // at a time.
    m_pPatcher->Applier().ReleasePackUpdater();
    return ReadGameContent(Folder());
}

bool CPatchBench::Run() {
    // The first run uses the launcher built by the constructor; every later run replaces it.
    if (m_runs++ > 0) NewLauncher();
    if (m_freeSpace) {
        uint64_t bytes = *m_freeSpace;
        // Set again on each run because NewLauncher made a new surface without the earlier query.
        m_pSurface->SetFreeSpaceQuery([bytes] { return std::optional<uint64_t>(bytes); });
    }
    return m_pPatcher->Run();
}

}  // namespace e2e
