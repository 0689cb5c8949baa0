#pragma once
// A window of the test suite: implements the window primitives by recording
// every call, in order, and answers message boxes with OK at once.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/surface/IWindowPrimitives.h"

namespace testsupport {

struct WindowCall {
    enum Kind { Text, WidenStatus, Enable, Draw, Close, MessageBox };
    explicit WindowCall(Kind callKind) : kind(callKind) {}
    Kind kind;
    ESurfaceControl control = ESurfaceControl::Status;
    int id = 0;           // bitmap id
    std::string text;     // control text, or message box text
    std::string caption;  // message box caption
    int x = 0, y = 0, width = 0, height = 0;
    bool enabled = false;
};

class CRecordingWindow : public IWindowPrimitives {
public:
    // Every bitmap has this size unless SetBitmapSize says otherwise.
    static constexpr int kDefaultBitmapWidth = 453;
    static constexpr int kDefaultBitmapHeight = 8;

    void SetControlText(ESurfaceControl control, const std::string& text) override;
    void EnableControl(ESurfaceControl control, bool enabled) override;
    void WidenStatusLine() override;
    bool GetBitmapSize(int bitmapId, int& width, int& height) override;
    void DrawBitmapPart(int bitmapId, int x, int y, int width, int height) override;
    void PostCloseRequest() override;
    void ShowMessageBox(const std::string& text, const std::string& caption) override;

    void SetBitmapSize(int bitmapId, int width, int height);

    std::vector<WindowCall> Calls() const;
    void ClearCalls();
    // The current text of a control (empty when never set).
    std::string Text(ESurfaceControl control) const;
    // Every text a control was given, in order.
    std::vector<std::string> Texts(ESurfaceControl control) const;
    std::vector<std::string> MessageBoxTexts() const;
    std::vector<std::string> MessageBoxCaptions() const;
    std::vector<WindowCall> Draws() const;
    int CloseRequests() const;
    // Controls are enabled until disabled.
    bool IsEnabled(ESurfaceControl control) const;

private:
    mutable std::mutex m_mutex;
    std::vector<WindowCall> m_calls;
    std::map<ESurfaceControl, std::string> m_texts;
    std::map<ESurfaceControl, bool> m_enabled;
    std::map<int, std::pair<int, int>> m_bitmapSizes;
};

}  // namespace testsupport
