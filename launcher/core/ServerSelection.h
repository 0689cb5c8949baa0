#pragma once
// Loading updater.uif into TheLauncherConfig(), restoring and saving the player's
// choice through the settings key, the start button's rule and its action. The
// window owns one instance and forwards its dialog events to it.
#include <functional>
#include <string>

#include "launcher/core/ServerConfig.h"

class CMyRegKey;
class ISelectionView;
struct SUpdateRun;

// Starts the update worker for the chosen server (StartUpdateWorker of the engine);
// it reports its own failure to start on the status line.
using StartWorkerFunction = std::function<void(const ServerEntry& chosen)>;

// Names of the stored choice under the settings key.
inline constexpr const char* kPatchGroupValue = "PATCH_GROUP";
inline constexpr const char* kPatchServerValue = "PATCH_SERVER";
inline constexpr const char* kLauncherConfigFile = "updater.uif";
inline constexpr const char* kConfigMissingText = "Error: updater.uif File Not Found!";

// Copies a server's PatchHost and GameAddress into the run's CurrentPatchHost and
// CurrentGameAddress, the update's host and the game's argument, in UTF-8, and
// whether updater.uif carried its magic.
void TakeServerAddresses(const ServerEntry& server, const LauncherConfig& config, SUpdateRun& run);

class CServerSelection {
public:
    // `gameFolder` holds updater.uif.
    CServerSelection(ISelectionView& view, CMyRegKey& settingsKey, std::string gameFolder,
                     StartWorkerFunction startWorker, LauncherConfig& config = TheLauncherConfig());

    // Reads updater.uif from the game folder, fills the tables and HasUifMagic,
    // restores the stored choice and the first visible tab and row, and draws the
    // list. False (after the message box and status error) when the file cannot be
    // opened; the caller then ends the program with exit code 0.
    bool LoadLauncherConfig();
    // The start button: starts the worker for the chosen server. Does nothing
    // without a valid choice or once patching started (Enter reaches it too).
    void BeginPatching();
    // Enables the start button exactly for a valid choice, until patching started.
    void UpdateStartButton();
    // Writes PATCH_GROUP and PATCH_SERVER as shown now (window destruction).
    void SaveChoice();

    bool PatchingStarted() const { return m_bPatchingStarted; }

private:
    ISelectionView& m_view;
    CMyRegKey& m_settingsKey;
    std::string m_gameFolder;
    StartWorkerFunction m_startWorker;
    LauncherConfig& m_config;
    bool m_bPatchingStarted = false;
};

// The registry text as the stored choice is converted: leading white space, an
// optional sign, decimal digits up to the first other character (none give 0),
// clamped to the signed 32-bit range.
int32_t ParseSignedText(const std::string& text);
