/*
 * Implements the window primitives that the update surface calls, usually from the worker thread,
 * while the main thread reads Text and CloseRequested; one mutex guards all shared state.
 * SetupBars lays both bars on made-up 1000-pixel bitmaps. When the surface draws a fill bitmap,
 * the window passes that bar's own position and range to CTerminalProgress, or the drawn width in
 * thousandths if the bar has no range. Status changes and message boxes become printed lines, and
 * a close request is only recorded for RunUpdate to read.
 */
#include "tools/velmor/HeadlessWindow.h"

#include "engine/surface/UpdateSurface.h"

namespace {

// The bars are "drawn" on bitmaps this many pixels wide, so the drawn width is
// the fraction in thousandths.
constexpr int kBarResolution = 1000;
constexpr int kBackgroundBitmap = 1;
constexpr int kFileFillBitmap = 2;
constexpr int kTotalFillBitmap = 3;

}  // namespace

void CHeadlessWindow::SetupBars(CUpdateSurface& surface) {
    // Both bars share one background bitmap, but their fill bitmaps differ, so DrawBitmapPart can
    // tell from the id alone which bar is being drawn.
    surface.FileProgressBar().Setup(0, 0, kBackgroundBitmap, kFileFillBitmap);
    surface.TotalProgressBar().Setup(0, 1, kBackgroundBitmap, kTotalFillBitmap);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pFileBar = &surface.FileProgressBar();
    m_pTotalBar = &surface.TotalProgressBar();
}

// Called only from DrawBitmapPart with m_mutex already held, so it takes no lock of its own.
void CHeadlessWindow::ShowBar(const char* label, const ProgressBar* bar, int drawnWidth) {
    // When the bar has no usable range, the drawn width is used instead: 250 of 1000 pixels is
    // reported as 25%.
    if (bar && bar->Maximum() > bar->Minimum()) {
        m_progress.Update(label, bar->Position() - bar->Minimum(), bar->Maximum() - bar->Minimum());
    } else {
        m_progress.Update(label, static_cast<uint64_t>(drawnWidth), kBarResolution);
    }
}

void CHeadlessWindow::SetControlText(ESurfaceControl control, const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string& current = m_texts[control];
    bool changed = current != text;
    current = text;
    // Only a changed, non-empty status is printed; repeating a status stays silent, and an empty
    // text only clears the stored value.
    if (control == ESurfaceControl::Status && changed && !text.empty()) m_progress.PrintLine(text);
}

bool CHeadlessWindow::GetBitmapSize(int bitmapId, int& width, int& height) {
    // Only ids 1 to 3 are known here, each 1000 by 1; for any other id this returns false and
    // leaves width and height untouched.
    if (bitmapId < kBackgroundBitmap || bitmapId > kTotalFillBitmap) return false;
    width = kBarResolution;
    height = 1;
    return true;
}

// Drawing the background is ignored, and only the width of a fill drawing matters.
void CHeadlessWindow::DrawBitmapPart(int bitmapId, int, int, int width, int) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (bitmapId == kFileFillBitmap) ShowBar("file", m_pFileBar, width);
    if (bitmapId == kTotalFillBitmap) ShowBar("total", m_pTotalBar, width);
}

void CHeadlessWindow::PostCloseRequest() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bCloseRequested = true;
}

void CHeadlessWindow::ShowMessageBox(const std::string& text, const std::string& caption) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_progress.PrintLine(caption + ": " + text);
    m_strLastMessage = text;
}

std::string CHeadlessWindow::LastMessage() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_strLastMessage;
}

std::string CHeadlessWindow::Text(ESurfaceControl control) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_texts.find(control);
    return found == m_texts.end() ? std::string() : found->second;
}

bool CHeadlessWindow::CloseRequested() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bCloseRequested;
}
