#pragma once
// The window primitives for the command line: status texts and message boxes
// become lines, the file and total progress bars become terminal bars. Usable
// from a worker thread; a message box is answered with OK at once. The bars
// are redrawn whenever their drawn width (in thousandths) changes and show the
// bar's own position and range.
#include <map>
#include <mutex>
#include <string>

#include "engine/surface/IWindowPrimitives.h"
#include "tools/velmor/TerminalProgress.h"

class CUpdateSurface;
class ProgressBar;

class CHeadlessWindow : public IWindowPrimitives {
public:
    explicit CHeadlessWindow(CTerminalProgress& progress) : m_progress(progress) {}

    // Lays out the surface's two bars on bitmaps this window knows.
    void SetupBars(CUpdateSurface& surface);

    void SetControlText(ESurfaceControl control, const std::string& text) override;
    void EnableControl(ESurfaceControl, bool) override {}
    void WidenStatusLine() override {}
    bool GetBitmapSize(int bitmapId, int& width, int& height) override;
    void DrawBitmapPart(int bitmapId, int x, int y, int width, int height) override;
    void PostCloseRequest() override;
    void ShowMessageBox(const std::string& text, const std::string& caption) override;

    std::string Text(ESurfaceControl control) const;
    // The text of the last message box (empty when none was shown): the reason
    // the connection gave for a failed transfer, where the status text names only
    // the step and its code.
    std::string LastMessage() const;
    bool CloseRequested() const;

private:
    void ShowBar(const char* label, const ProgressBar* bar, int drawnWidth);

    CTerminalProgress& m_progress;
    const ProgressBar* m_pFileBar = nullptr;
    const ProgressBar* m_pTotalBar = nullptr;
    mutable std::mutex m_mutex;
    std::map<ESurfaceControl, std::string> m_texts;
    std::string m_strLastMessage;
    bool m_bCloseRequested = false;
};
