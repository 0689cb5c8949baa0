/*
 * Records every window primitive call in one ordered list, alongside latest-value maps for control
 * text and enabled state. Everything sits under one mutex, so the code under test may call from
 * any thread while a test reads. Queries either read those maps (Text, IsEnabled) or filter a copy
 * of the list taken by Calls, so each sees a consistent snapshot. Bitmap sizes come from no real
 * image: GetBitmapSize answers a size set by SetBitmapSize or the default, and it returns true for
 * every id.
 */
#include "tests/support/RecordingWindow.h"

namespace testsupport {

void CRecordingWindow::SetControlText(ESurfaceControl control, const std::string& text) {
    WindowCall call(WindowCall::Text);
    call.control = control;
    call.text = text;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(call);
    // The map keeps only the latest text, while the list keeps every one, which is what Texts
    // reads.
    m_texts[control] = text;
}

void CRecordingWindow::WidenStatusLine() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(WindowCall(WindowCall::WidenStatus));
}

void CRecordingWindow::EnableControl(ESurfaceControl control, bool enabled) {
    WindowCall call(WindowCall::Enable);
    call.control = control;
    call.enabled = enabled;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(call);
    m_enabled[control] = enabled;
}

bool CRecordingWindow::GetBitmapSize(int bitmapId, int& width, int& height) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_bitmapSizes.find(bitmapId);
    // An unset bitmap id answers the default 453 by 8. After SetBitmapSize(3, 100, 20), id 3
    // answers 100 by 20.
    width = found == m_bitmapSizes.end() ? kDefaultBitmapWidth : found->second.first;
    height = found == m_bitmapSizes.end() ? kDefaultBitmapHeight : found->second.second;
    return true;
}

void CRecordingWindow::DrawBitmapPart(int bitmapId, int x, int y, int width, int height) {
    std::lock_guard<std::mutex> lock(m_mutex);
    WindowCall call(WindowCall::Draw);
    call.id = bitmapId;
    call.x = x;
    call.y = y;
    call.width = width;
    call.height = height;
    m_calls.push_back(call);
}

void CRecordingWindow::PostCloseRequest() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(WindowCall(WindowCall::Close));
}

void CRecordingWindow::ShowMessageBox(const std::string& text, const std::string& caption) {
    std::lock_guard<std::mutex> lock(m_mutex);
    WindowCall call(WindowCall::MessageBox);
    call.text = text;
    call.caption = caption;
    m_calls.push_back(call);
}

void CRecordingWindow::SetBitmapSize(int bitmapId, int width, int height) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bitmapSizes[bitmapId] = {width, height};
}

std::vector<WindowCall> CRecordingWindow::Calls() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returns a copy, so callers iterate without holding the lock while more calls arrive.
    return m_calls;
}

void CRecordingWindow::ClearCalls() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the call list is cleared. Current texts, enabled states and bitmap sizes stay.
    m_calls.clear();
}

std::string CRecordingWindow::Text(ESurfaceControl control) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_texts.find(control);
    return found == m_texts.end() ? std::string() : found->second;
}

std::vector<std::string> CRecordingWindow::Texts(ESurfaceControl control) const {
    std::vector<std::string> texts;
    for (const WindowCall& call : Calls())
        if (call.kind == WindowCall::Text && call.control == control) texts.push_back(call.text);
    return texts;
}

std::vector<std::string> CRecordingWindow::MessageBoxTexts() const {
    std::vector<std::string> texts;
    for (const WindowCall& call : Calls())
        if (call.kind == WindowCall::MessageBox) texts.push_back(call.text);
    return texts;
}

std::vector<std::string> CRecordingWindow::MessageBoxCaptions() const {
    std::vector<std::string> captions;
    for (const WindowCall& call : Calls())
        if (call.kind == WindowCall::MessageBox) captions.push_back(call.caption);
    return captions;
}

std::vector<WindowCall> CRecordingWindow::Draws() const {
    std::vector<WindowCall> draws;
    for (const WindowCall& call : Calls())
        if (call.kind == WindowCall::Draw) draws.push_back(call);
    return draws;
}

int CRecordingWindow::CloseRequests() const {
    int count = 0;
    // The bool comparison adds 0 or 1, so two PostCloseRequest calls give 2.
    for (const WindowCall& call : Calls()) count += call.kind == WindowCall::Close;
    return count;
}

bool CRecordingWindow::IsEnabled(ESurfaceControl control) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_enabled.find(control);
    // A recorded value wins when present, so EnableControl(c, true) after a disable makes the
    // control enabled again.
    return found == m_enabled.end() || found->second;
}

}  // namespace testsupport
