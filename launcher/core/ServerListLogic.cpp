/*
 * Turns the window's mouse events into changes of the shared LauncherConfig's selection and scroll
 * fields, and into immediate drawing calls on IServerListCanvas. The geometry is fixed: tabs are
 * laid out from the right by TabLeft, the six 16-pixel rows have hit boxes that match the list
 * image at (24, 337), and a 69-pixel track lies between the arrows. UpdateScrollMetrics sizes the
 * thumb and must run before UpdateThumbPosition, which maps FirstVisibleServer onto the track;
 * dragging the thumb maps back the other way. LastDrawnFirstServer holds the first row last drawn,
 * so scroll steps redraw only when it changes.
 */
#include "launcher/core/ServerListLogic.h"

#include <algorithm>
#include <cmath>

using namespace listgeometry;

namespace listgeometry {

// Tabs are placed from the right in steps of 46 pixels. With 2 groups k is 1, so j = 0 gets
// kLefts[1] = 236 and j = 1 gets 282. With more groups k is 3 and j = 0 starts at 144. Under
// ManyGroups only three tabs show (144, 190, 236), which leaves room for the group arrows at 291
// and 311.
int TabLeft(int groupCount, int j) {
    static constexpr int kLefts[4] = {282, 236, 190, 144};
    int k = std::min(groupCount - 1, 3);
    int index = k - j;
    return (index >= 0 && index < 4) ? kLefts[index] : kLefts[0];
}

}  // namespace listgeometry

// kPingNoAnswer is tested before the general negative case, which covers kPingNotMeasured and
// gives an empty text. 999 still shows as 999 ms, while 1000 becomes 999+ ms.
std::string LatencyText(int64_t pingTime) {
    if (pingTime == kPingNoAnswer) return "\u00D7";
    if (pingTime < 0) return "";
    // Wider than any row's column would allow, and far beyond a playable server.
    if (pingTime > 999) return "999+ ms";
    return std::to_string(pingTime) + " ms";
}

namespace {

// Both ends included, as every hit area of the list is.
bool Inside(int x, int y, int left, int top, int right, int bottom) {
    return x >= left && x <= right && y >= top && y <= bottom;
}

bool InUpArrow(int x, int y) {
    return Inside(x, y, kScrollX, kUpArrowY, kScrollX + kScrollWidth, kUpArrowY + kArrowHeight);
}
bool InDownArrow(int x, int y) {
    return Inside(x, y, kScrollX, kDownArrowY, kScrollX + kScrollWidth, kDownArrowY + kArrowHeight);
}
bool InTrack(int x, int y) { return Inside(x, y, kScrollX, kTrackTop, kScrollX + kScrollWidth, kTrackBottom); }
bool InScrollColumn(int x, int y) { return Inside(x, y, kScrollX, 340, kScrollX + kScrollWidth, 447); }
bool InWheelArea(int x, int y) { return Inside(x, y, 31, 303, 330, 451); }
bool InLinkArea(int x, int y) { return Inside(x, y, 593, 319, 639, 331); }
bool InNoDragStrip(int x, int y) { return Inside(x, y, 45, 444, 301, 460); }
bool InGroupArrow(int x, int y, int left) {
    return Inside(x, y, left, kTabTop, left + kGroupArrowWidth, kTabTop + kTabHeight);
}

// The wheel's factor is the single-precision -0.01, widened.
const double kWheelFactor = static_cast<double>(-0.01f);

}  // namespace

CServerListLogic::CServerListLogic(IServerListCanvas& canvas, LauncherConfig& config)
    : m_canvas(canvas), m_config(config) {}

int CServerListLogic::VisibleTabCount() const {
    int groups = static_cast<int>(m_config.Groups.size());
    int limit = m_config.ManyGroups ? 3 : 4;
    return std::clamp(groups - m_config.FirstVisibleGroup, 0, limit);
}

int CServerListLogic::VisibleRowCount() const {
    int servers = static_cast<int>(m_config.ServerCountOfSelectedGroup());
    return std::clamp(servers - m_config.FirstVisibleServer, 0, kVisibleRows);
}

// Row r's hit box is its text rectangle moved to the list image's origin: x runs from 24 + 21 = 45
// to 24 + 277 = 301, and y starts at 337 + 11 + 16r. Edges are inclusive, so y = 364 lies in both
// row 0 and row 1, and the loop gives it to row 0.
int CServerListLogic::RowAt(int x, int y) const {
    if (!m_config.HasValidGroup()) return -1;
    for (int r = 0; r < VisibleRowCount(); ++r) {
        int top = 348 + kRowHeight * r;
        if (Inside(x, y, 45, top, 301, top + kRowHeight)) return r;
    }
    return -1;
}

int CServerListLogic::TabAt(int x, int y) const {
    int groups = static_cast<int>(m_config.Groups.size());
    for (int j = 0; j < VisibleTabCount(); ++j) {
        int left = TabLeft(groups, j);
        if (Inside(x, y, left, kTabTop, left + kTabWidth, kTabTop + kTabHeight)) return j;
    }
    return -1;
}

// m_nHoverServer is an absolute server index, so the highlight stays with its server when the list
// scrolls. The chosen colour wins when hover falls on the same row.
std::vector<SListRow> CServerListLogic::VisibleRows() const {
    std::vector<SListRow> rows;
    if (!m_config.HasValidGroup()) return rows;
    const auto& servers = m_config.Groups[m_config.SelectedGroup].Servers;
    for (int r = 0; r < VisibleRowCount(); ++r) {
        int index = m_config.FirstVisibleServer + r;
        SRgb colour = kOtherRow;
        if (static_cast<uint32_t>(index) == m_config.SelectedServer)
            colour = kChosenRow;
        else if (index == m_nHoverServer)
            colour = kHoverRow;
        const ServerEntry& server = servers[static_cast<size_t>(index)];
        rows.push_back({server.Name, colour, LatencyText(server.PingTime.load())});
    }
    return rows;
}

void CServerListLogic::DrawServerList(bool listOnly) {
    if (!listOnly) {
        int groups = static_cast<int>(m_config.Groups.size());
        for (int j = 0; j < VisibleTabCount(); ++j) {
            int group = m_config.FirstVisibleGroup + j;
            int left = TabLeft(groups, j);
            bool chosen = static_cast<uint32_t>(group) == m_config.SelectedGroup;
            m_canvas.DrawBitmap(chosen ? listbitmap::kTabChosen : listbitmap::kTabNormal, left, kTabTop);
            m_canvas.DrawTabText(left, m_config.Groups[static_cast<size_t>(group)].Name);
        }
        if (m_config.ManyGroups) {
            m_canvas.DrawBitmap(listbitmap::kGroupsPrevious, kPreviousArrowX, kTabTop);
            m_canvas.DrawBitmap(listbitmap::kGroupsNext, kNextArrowX, kTabTop);
        }
    }
    m_canvas.DrawListImage(VisibleRows());
}

// Each server beyond six shortens the thumb by 4 pixels, down to 20. 10 servers give a maximum of
// 4 and a thumb of 69 - 16 = 53; 20 servers give 13, which is raised to 20. The thumb is drawn at
// the current m_nThumbTop, which this method does not move.
void CServerListLogic::UpdateScrollMetrics() {
    int servers = static_cast<int>(m_config.ServerCountOfSelectedGroup());
    m_bScrollActive = m_bUpEnabled = m_bDownEnabled = servers > kVisibleRows;
    m_nMaxScroll = std::max(0, servers - kVisibleRows);
    m_nThumbLength = std::max(kMinThumbLength, kTrackLength - static_cast<int>(std::trunc(m_nMaxScroll * 4.0)));
    DrawScrollThumb();
}

// Maps the first row linearly onto the free track. With 10 servers (thumb 53, maximum 4) and first
// row 2, the top is 359 + 2 * 16 / 4 = 367; at row 4 it is 375, which puts the thumb's last pixel
// at 427. The early return avoids dividing by zero.
void CServerListLogic::UpdateThumbPosition() {
    if (m_nMaxScroll == 0) {
        m_nThumbTop = kTrackTop;
        return;
    }
    double top =
        kTrackTop + static_cast<double>(m_config.FirstVisibleServer) * (kTrackLength - m_nThumbLength) / m_nMaxScroll;
    m_nThumbTop = static_cast<int32_t>(std::trunc(top));
}

void CServerListLogic::DrawScrollThumb() {
    // FillBlack excludes its bottom edge, hence kTrackBottom + 1 to clear the whole track. The
    // middle piece gets what the 5- and 8-pixel caps leave, at least 7 pixels at the minimum
    // length of 20.
    m_canvas.FillBlack(kScrollX, kTrackTop, kScrollX + kScrollWidth, kTrackBottom + 1);
    m_canvas.DrawBitmapPart(listbitmap::kThumbTop, kScrollX, m_nThumbTop, kScrollWidth, kThumbTopCap);
    m_canvas.DrawBitmapPart(listbitmap::kThumbMiddle, kScrollX, m_nThumbTop + kThumbTopCap, kScrollWidth,
                            m_nThumbLength - kThumbTopCap - kThumbBottomCap);
    m_canvas.DrawBitmapPart(listbitmap::kThumbBottom, kScrollX, m_nThumbTop + m_nThumbLength - kThumbBottomCap,
                            kScrollWidth, kThumbBottomCap);
}

EArrowState CServerListLogic::ArrowState(bool enabled, bool pressed, bool hover) const {
    if (!enabled) return EArrowState::Disabled;
    if (pressed) return EArrowState::Pressed;
    return hover ? EArrowState::Hover : EArrowState::Normal;
}

void CServerListLogic::DrawUpArrow(bool force) {
    EArrowState state = ArrowState(m_bUpEnabled, m_bUpPressed, m_bUpHover);
    if (!force && state == m_eUpDrawn) return;
    int bitmap = state == EArrowState::Hover    ? listbitmap::kUpHover
                 : state == EArrowState::Normal ? listbitmap::kUpNormal
                                                : listbitmap::kUpPressedOrDisabled;
    m_canvas.DrawBitmap(bitmap, kScrollX, kUpArrowY);
    m_eUpDrawn = state;
}

void CServerListLogic::DrawDownArrow(bool force) {
    EArrowState state = ArrowState(m_bDownEnabled, m_bDownPressed, m_bDownHover);
    if (!force && state == m_eDownDrawn) return;
    int bitmap = state == EArrowState::Hover    ? listbitmap::kDownHover
                 : state == EArrowState::Normal ? listbitmap::kDownNormal
                                                : listbitmap::kDownPressedOrDisabled;
    m_canvas.DrawBitmap(bitmap, kScrollX, kDownArrowY);
    m_eDownDrawn = state;
}

// The skin covers everything, so it goes first. The arrows are forced because their cached drawn
// state would otherwise skip them.
void CServerListLogic::EraseBackground() {
    m_canvas.DrawSkin();
    DrawServerList(false);
    DrawUpArrow(true);
    DrawDownArrow(true);
    DrawScrollThumb();
    m_canvas.DrawProgressBars();
}

// LastDrawnFirstServer is not updated here; callers store it after all of an event's scroll steps.
void CServerListLogic::RedrawAfterScroll() {
    if (m_config.FirstVisibleServer == m_config.LastDrawnFirstServer) return;
    DrawServerList(false);
    UpdateThumbPosition();
    DrawScrollThumb();
}

void CServerListLogic::OnMouseMove(int x, int y, bool leftButtonDown) {
    // The anchor stays fixed: once the window follows, the pointer is back at the anchor in window
    // coordinates, so each move applies only that event's offset.
    if (leftButtonDown && m_bDragging) m_canvas.MoveWindowBy(x - m_nDragAnchorX, y - m_nDragAnchorY);
    m_bHandCursor = TabAt(x, y) >= 0;

    int row = RowAt(x, y);
    if (row >= 0) {
        m_bHandCursor = true;
        int server = m_config.FirstVisibleServer + row;
        if (m_nHoverServer != server) {
            m_nHoverServer = server;
            DrawServerList(true);
        }
    }

    if (!m_bScrollActive) return;
    m_bUpHover = InUpArrow(x, y);
    m_bDownHover = InDownArrow(x, y);
    DrawUpArrow(false);
    DrawDownArrow(false);
    if (!m_bThumbDragging) return;
    // The thumb follows the pointer's vertical offset and is kept above the down arrow at 428.
    // Dragging only starts while scrolling is active, so the maximum is at least 1, the thumb at
    // most 65 pixels and the divisor at least 4. With thumb 53 and maximum 4, a top of 367 gives 8
    // / 16 * 4 = 2.
    m_nThumbTop = std::clamp(m_nThumbTop + (y - m_nLastPointerY), kTrackTop, 428 - m_nThumbLength);
    double first = static_cast<double>(m_nThumbTop - kTrackTop) / (kTrackLength - m_nThumbLength) * m_nMaxScroll;
    m_config.FirstVisibleServer = std::clamp(static_cast<int32_t>(std::trunc(first)), 0, m_nMaxScroll);
    if (m_config.FirstVisibleServer != m_config.LastDrawnFirstServer) {
        DrawServerList(false);
        m_config.LastDrawnFirstServer = m_config.FirstVisibleServer;
    }
    m_nLastPointerX = x;
    m_nLastPointerY = y;
    DrawScrollThumb();
}

void CServerListLogic::OnLeftButtonDown(int x, int y) {
    bool handled = false;
    if (InLinkArea(x, y)) {
        m_canvas.OpenLink(2);
        handled = true;
    }

    if (m_bScrollActive) {
        int servers = static_cast<int>(m_config.ServerCountOfSelectedGroup());
        int& first = m_config.FirstVisibleServer;
        m_bUpPressed = InUpArrow(x, y);
        if (m_bUpPressed) {
            first = std::max(0, first - 1);
            RedrawAfterScroll();
        }
        m_bDownPressed = InDownArrow(x, y);
        // Steps down only while first is below servers - 6. With 10 servers, first 3 becomes 4,
        // and at 4 the test 11 <= 10 fails.
        if (m_bDownPressed && first + 7 <= servers) {
            ++first;
            RedrawAfterScroll();
        }
        if (Inside(x, y, kScrollX, m_nThumbTop, kScrollX + kScrollWidth, m_nThumbTop + m_nThumbLength)) {
            m_bThumbDragging = true;
            m_nLastPointerX = x;
            m_nLastPointerY = y;
        } else if (InTrack(x, y)) {
            // Pages a quarter of the maximum, at least 2: a maximum of 14 pages 3, and a maximum
            // of 4 pages 2.
            int step = std::max(2, static_cast<int>(std::trunc(m_nMaxScroll * 0.25)));
            if (y < m_nThumbTop) {
                first = std::max(0, first - step);
                RedrawAfterScroll();
            } else if (y > m_nThumbTop + m_nThumbLength) {
                first = std::min(m_nMaxScroll, first + step);
                RedrawAfterScroll();
            }
        }
        m_config.LastDrawnFirstServer = first;
        DrawUpArrow(false);
        DrawDownArrow(false);
    }

    if (InScrollColumn(x, y)) handled = true;

    int tab = TabAt(x, y);
    if (tab >= 0) {
        m_config.SelectedGroup = static_cast<uint32_t>(m_config.FirstVisibleGroup + tab);
        // m_nThumbTop is reset before UpdateScrollMetrics because that call draws the thumb where
        // it stands.
        m_config.FirstVisibleServer = 0;
        m_config.SelectedServer = 0;
        m_nThumbTop = kTrackTop;
        UpdateScrollMetrics();
        DrawServerList(false);
        handled = true;
    }

    m_canvas.UpdateStartButton();

    if (m_config.ManyGroups) {
        if (InGroupArrow(x, y, kPreviousArrowX)) {
            m_config.FirstVisibleGroup = std::max(0, m_config.FirstVisibleGroup - 1);
            DrawServerList(false);
            handled = true;
        } else if (InGroupArrow(x, y, kNextArrowX)) {
            // With 6 groups, FirstVisibleGroup stops at 3, so the last tab shows the last group.
            // The click counts as handled even when it cannot advance.
            if (m_config.FirstVisibleGroup + 3 < static_cast<int>(m_config.Groups.size())) {
                ++m_config.FirstVisibleGroup;
                DrawServerList(false);
            }
            handled = true;
        }
    }

    int row = RowAt(x, y);
    if (row >= 0) {
        m_config.SelectedServer = static_cast<uint32_t>(m_config.FirstVisibleServer + row);
        DrawServerList(false);
        handled = true;
    }

    // Capturing the mouse keeps move events arriving while the dragged pointer leaves the window.
    if (!InNoDragStrip(x, y) && !handled) {
        m_bDragging = true;
        m_nDragAnchorX = x;
        m_nDragAnchorY = y;
        m_canvas.CaptureMouse();
    }
}

void CServerListLogic::OnLeftButtonUp() {
    m_canvas.ReleaseMouse();
    m_bDragging = false;
    m_bThumbDragging = false;
    m_bUpPressed = false;
    m_bDownPressed = false;
    DrawUpArrow(false);
    DrawDownArrow(false);
}

void CServerListLogic::OnMouseWheel(int16_t distance, int x, int y) {
    if (!m_bScrollActive || !InWheelArea(x, y)) return;
    // The factor is about -0.01, so a positive distance scrolls toward the top. The widened float
    // is slightly smaller than 0.01 in size, so 120 gives about -1.2 and one row, but exactly 100
    // truncates to 0.
    int step = static_cast<int>(std::trunc(distance * kWheelFactor));
    m_config.FirstVisibleServer = std::clamp(m_config.FirstVisibleServer + step, 0, m_nMaxScroll);
    RedrawAfterScroll();
    m_config.LastDrawnFirstServer = m_config.FirstVisibleServer;
}
