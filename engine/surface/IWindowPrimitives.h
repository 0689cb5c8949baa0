#pragma once
// The handful of window operations on which the progress and status surface is
// built. The Qt window implements them; the command line and the tests implement
// them too. Where each control lies and what it is called there is the window's
// business. Every call comes from the worker thread unless noted.
#include <string>

// The controls the surface speaks to.
enum class ESurfaceControl { StartButton, ByteCounter, Rate, Status, CloseButton };

class IWindowPrimitives {
public:
    virtual ~IWindowPrimitives() = default;

    // Sets a control's text. Returns once the window has taken it, so texts keep
    // the order in which the run made them.
    virtual void SetControlText(ESurfaceControl control, const std::string& text) = 0;
    virtual void EnableControl(ESurfaceControl control, bool enabled) = 0;
    // The status line takes the room of the byte counter and the rate as well, for
    // a failure text (which empties both).
    virtual void WidenStatusLine() = 0;
    // Width and height of a bitmap resource; false when it does not exist.
    virtual bool GetBitmapSize(int bitmapId, int& width, int& height) = 0;
    // Copies the top-left width x height part of a bitmap to (x, y) of the window.
    virtual void DrawBitmapPart(int bitmapId, int x, int y, int width, int height) = 0;
    // Asks the window to close (queued, never waited for).
    virtual void PostCloseRequest() = 0;
    // A modal box with an OK button and the caption, without owner; blocks the
    // caller only.
    virtual void ShowMessageBox(const std::string& text, const std::string& caption) = 0;
};
