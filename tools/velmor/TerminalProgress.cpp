/*
 * Keeps two bar slots, and Update gives a label the slot that already holds it or the first empty
 * one. On a terminal, both bars are redrawn together on one line using "\r" and
 * erase-to-end-of-line, at most 20 times a second. To a file or pipe, a plain line is printed only
 * when a bar moves into a new quarter. PrintLine clears the bar line, prints the text, then
 * redraws the bars, and Finish ends the bar line with a newline.
 */
#include "tools/velmor/TerminalProgress.h"

#include <unistd.h>

#include <cstdio>

#include "platform/Clock.h"

CTerminalProgress::CTerminalProgress(std::FILE* out) : m_pOut(out), m_bTerminal(isatty(fileno(out)) == 1) {}

void CTerminalProgress::Update(const std::string& label, uint64_t position, uint64_t range) {
    Bar* bar = nullptr;
    for (Bar& candidate : m_bars) {
        if (candidate.label == label || candidate.label.empty()) {
            bar = &candidate;
            break;
        }
    }
    // A third distinct label finds no slot and is dropped.
    if (!bar) return;
    bar->label = label;
    bar->position = position;
    bar->range = range;
    // Position 300 of range 1200 gives 25; a zero range, or a position past the range, gives 100.
    int percent = range == 0 ? 100 : static_cast<int>(position >= range ? 100 : position * 100 / range);
    if (m_bTerminal) {
        // Redraw at most 20 times a second; the worker reports after every read.
        int64_t now = platform::PerformanceCounter();
        // 100% skips the throttle, so the finished state is always drawn.
        if (percent != 100 && now - m_lastDraw < platform::PerformanceFrequency() / 20) return;
        m_lastDraw = now;
        Redraw();
    } else if (percent / 25 != bar->lastPercent / 25 && percent != bar->lastPercent) {
        std::fprintf(m_pOut, "%s: %d%% (%llu/%llu)\n", label.c_str(), percent,
                     static_cast<unsigned long long>(position), static_cast<unsigned long long>(range));
        std::fflush(m_pOut);
    }
    // Updated even when a throttled redraw was skipped.
    bar->lastPercent = percent;
}

void CTerminalProgress::Redraw() {
    std::string text = "\r";
    for (const Bar& bar : m_bars) {
        if (bar.label.empty()) continue;
        constexpr int kWidth = 30;
        // Position 300 of range 1200 fills 300*30/1200 = 7 '#' followed by 23 '.'.
        int filled =
            bar.range == 0
                ? kWidth
                : static_cast<int>((bar.position >= bar.range ? bar.range : bar.position) * kWidth / bar.range);
        text += bar.label + " [" + std::string(filled, '#') + std::string(kWidth - filled, '.') + "] ";
    }
    text += "\x1b[K";
    std::fputs(text.c_str(), m_pOut);
    std::fflush(m_pOut);
    m_bDrawn = true;
}

void CTerminalProgress::PrintLine(const std::string& text) {
    // The bar line is erased first so the text does not mix with the bar, and it is redrawn below
    // the text afterwards.
    if (m_bTerminal && m_bDrawn) std::fputs("\r\x1b[K", m_pOut);
    std::fprintf(m_pOut, "%s\n", text.c_str());
    if (m_bTerminal && m_bDrawn) Redraw();
    std::fflush(m_pOut);
}

void CTerminalProgress::Finish() {
    if (m_bTerminal && m_bDrawn) {
        Redraw();
        std::fputs("\n", m_pOut);
        m_bDrawn = false;
    }
    std::fflush(m_pOut);
}
