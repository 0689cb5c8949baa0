/*
 * Draws a progress bar by painting a background bitmap and then the left part of a fill bitmap,
 * whose width follows the position's share of the range. Setup takes the bar's size from the
 * background bitmap, and SetRange only stores the range. SetPos computes the new fraction and
 * calls Draw only when the bar shrinks or its fill width changes. Draw records the fraction and
 * the width it drew, and the next SetPos compares against them.
 */
#include "engine/surface/ProgressBar.h"

#include <cmath>

#include "engine/surface/IWindowPrimitives.h"

void ProgressBar::Setup(int x, int y, int backgroundBitmapId, int fillBitmapId) {
    m_x = x;
    m_y = y;
    m_backgroundId = backgroundBitmapId;
    m_fillId = fillBitmapId;
    int width = 0, height = 0;
    // Without a window, or when the bitmap is missing, width and height keep their earlier values
    // (0 at first), so every fill width is 0.
    if (m_pWindow && m_pWindow->GetBitmapSize(backgroundBitmapId, width, height)) {
        m_width = width;
        m_height = height;
    }
    // -1 matches no fill width, so the next SetPos always draws.
    m_drawnFillWidth = -1;
}

void ProgressBar::SetRange(uint64_t minimum, uint64_t maximum) {
    m_minimum.store(minimum, std::memory_order_relaxed);
    m_maximum.store(maximum, std::memory_order_relaxed);
}

// An empty range shows an empty bar; a position beyond the range a full one.
float ProgressBar::ComputeFraction(uint64_t position) const {
    uint64_t minimum = Minimum(), maximum = Maximum();
    // This also keeps the division below away from a zero span: minimum 100 and maximum 100 gives
    // 0.
    if (maximum <= minimum || position <= minimum) return 0.0f;
    if (position >= maximum) return 1.0f;
    // Minimum 0, maximum 400 and position 100 gives 0.25.
    return static_cast<float>(static_cast<double>(position - minimum) / static_cast<double>(maximum - minimum));
}

void ProgressBar::SetPos(uint64_t position) {
    float newFraction = ComputeFraction(position);
    m_position.store(position, std::memory_order_relaxed);
    // A narrower fill needs the background painted over the wider fill drawn before.
    bool shrinks = Fraction() > newFraction;
    // With a width of 200, fractions 0.251 and 0.252 both give 50 pixels, so only the fraction is
    // stored.
    if (!shrinks && FillWidth(newFraction) == m_drawnFillWidth.load(std::memory_order_relaxed)) {
        m_fraction.store(newFraction, std::memory_order_relaxed);
        return;
    }
    Draw(shrinks);
}

int ProgressBar::FillWidth(float fraction) const {
    // Truncation makes 200 × 0.999 = 199.8 give 199, so only a position at or beyond the maximum
    // fills the whole bar.
    return static_cast<int>(std::trunc(static_cast<float>(m_width) * fraction));
}

void ProgressBar::Draw(bool full) {
    // The fraction is recomputed from the stored position, so a redraw from the window's thread
    // shows the latest SetPos.
    float fraction = ComputeFraction(Position());
    m_fraction.store(fraction, std::memory_order_relaxed);
    if (!m_pWindow) return;
    int fillWidth = FillWidth(fraction);
    if (full) m_pWindow->DrawBitmapPart(m_backgroundId, m_x, m_y, m_width, m_height);
    m_drawnFillWidth.store(fillWidth, std::memory_order_relaxed);
    m_pWindow->DrawBitmapPart(m_fillId, m_x, m_y, fillWidth, m_height);
}
