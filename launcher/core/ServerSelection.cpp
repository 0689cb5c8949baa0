/*
 * Loads updater.uif into the shared LauncherConfig, restores the saved group and server from the
 * settings key, and drives the start button and the worker launch. After loading, it asks the view
 * to size and draw the scroll bar and list. SaveChoice writes the choice back as decimal text,
 * which ParseSignedText reads on the next load.
 */
#include "launcher/core/ServerSelection.h"

#include <algorithm>
#include <cstdio>

#include "engine/UpdateRun.h"
#include "launcher/core/ISelectionView.h"
#include "launcher/core/MyRegKey.h"
#include "launcher/core/UifFile.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"

namespace {

// Rows of the server list and tabs of the strip when the group arrows show.
constexpr int64_t kVisibleRows = 6;
constexpr int64_t kTabsWithArrows = 3;
constexpr size_t kManyGroupsAbove = 4;

bool IsWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Index `stored` when it is below `count`, else 0; unreadable values give 0 too.
uint32_t RestoreIndex(CMyRegKey& key, const char* name, size_t count) {
    std::string text;
    if (key.QueryValue(text, name) != 0) return 0;
    // The cast turns a negative stored value into a huge one, so -1 also fails the range check and
    // gives 0. A count of 0 always gives 0.
    auto stored = static_cast<uint32_t>(ParseSignedText(text));
    return stored < count ? stored : 0;
}

// The first visible entry that shows `selected` first, or the last `visible` ones
// when `selected` is near the end.
int32_t FirstVisible(uint32_t selected, size_t count, int64_t visible) {
    int64_t index = selected;
    // Equals min(selected, count - visible): selected 8 of 10 servers with 6 rows gives 8 - 4 = 4,
    // so rows 4 to 9 show; selected 6 of 20 gives 6, shown at the top.
    return static_cast<int32_t>(index - std::max<int64_t>(0, index + visible - static_cast<int64_t>(count)));
}

}  // namespace

int32_t ParseSignedText(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && IsWhiteSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Saturating at 2^31 keeps long digit runs from overflowing and still lets -2147483648
        // come out exactly; 99999999999 becomes 2147483647.
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t{INT32_MAX} + 1);
    }
    if (negative) value = -value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

CServerSelection::CServerSelection(ISelectionView& view, CMyRegKey& settingsKey, std::string gameFolder,
                                   StartWorkerFunction startWorker, LauncherConfig& config)
    : m_view(view),
      m_settingsKey(settingsKey),
      m_gameFolder(std::move(gameFolder)),
      m_startWorker(std::move(startWorker)),
      m_config(config) {}

bool CServerSelection::LoadLauncherConfig() {
    std::optional<std::string> bytes;
    std::string file = platform::JoinPath(m_gameFolder, kLauncherConfigFile);
    // A missing file and a failed read both lead to the message.
    if (platform::RegularFileExists(file)) bytes = platform::ReadWholeFile(file);
    if (!bytes) {
        m_view.ShowMessageBox(kConfigMissingText);
        m_view.ShowStatusError(kConfigMissingText);
        return false;
    }
    UifContent content = ReadUifFile(*bytes);
    m_config.HasUifMagic = content.HasMagic;
    m_config.HeaderValue = content.HeaderValue;
    m_config.Groups = std::move(content.Groups);
    m_config.Links = std::move(content.Links);
    // Counted from the groups held, so that a count the file cannot back shows no arrows.
    m_config.ManyGroups = m_config.Groups.size() > kManyGroupsAbove;

    // The group is restored first, because the server's range check counts the servers of the
    // selected group.
    m_config.SelectedGroup = RestoreIndex(m_settingsKey, kPatchGroupValue, m_config.Groups.size());
    m_config.SelectedServer = RestoreIndex(m_settingsKey, kPatchServerValue, m_config.ServerCountOfSelectedGroup());

    m_config.FirstVisibleGroup = 0;
    // The strip shifts only when arrows show and the group lies beyond the first three tabs; the
    // list likewise shifts only for servers past the sixth row.
    if (m_config.ManyGroups && m_config.SelectedGroup >= kTabsWithArrows) {
        m_config.FirstVisibleGroup = FirstVisible(m_config.SelectedGroup, m_config.Groups.size(), kTabsWithArrows);
    }
    m_config.FirstVisibleServer = 0;
    if (m_config.SelectedServer >= kVisibleRows) {
        m_config.FirstVisibleServer =
            FirstVisible(m_config.SelectedServer, m_config.ServerCountOfSelectedGroup(), kVisibleRows);
    }
    m_config.LastDrawnFirstServer = m_config.FirstVisibleServer;

    // The thumb length must be known before its position, and both before the thumb is drawn.
    m_view.UpdateScrollMetrics();
    m_view.UpdateThumbPosition();
    m_view.DrawScrollThumb();
    m_view.DrawServerList(false);
    return true;
}

void TakeServerAddresses(const ServerEntry& server, const LauncherConfig& config, SUpdateRun& run) {
    run.SetPatchHost(platform::GbkToUtf8(server.PatchHost));
    run.SetGameAddress(platform::GbkToUtf8(server.GameAddress));
    run.HasUifMagic = config.HasUifMagic;
}

void CServerSelection::BeginPatching() {
    // The flag makes the worker start at most once, even when Enter and the button both arrive.
    // The button is disabled before the worker runs.
    if (m_bPatchingStarted || !m_config.HasValidChoice()) return;
    m_bPatchingStarted = true;
    m_view.EnableStartButton(false);
    const ServerEntry& server = m_config.Groups[m_config.SelectedGroup].Servers[m_config.SelectedServer];
    if (m_startWorker) m_startWorker(server);
    m_view.FocusSettingsButton();
}

void CServerSelection::UpdateStartButton() {
    if (m_bPatchingStarted || !m_view.HasStartButton()) return;
    m_view.EnableStartButton(m_config.HasValidChoice());
}

void CServerSelection::SaveChoice() {
    // Without groups nothing was shown to choose from: keep the stored choice for
    // when the file lists its groups again.
    if (m_config.Groups.empty()) return;
    // Both indexes are written as signed decimal text, the form ParseSignedText reads back.
    char text[kRegValueBufferSize];
    std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(m_config.SelectedGroup));
    m_settingsKey.SetValue(text, kPatchGroupValue);
    std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(m_config.SelectedServer));
    m_settingsKey.SetValue(text, kPatchServerValue);
}
