// The list's geometry and state: tab places, scroll metrics, track and wheel
// steps, hit areas and the window drag, through a canvas that records the draws.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/core/ServerListLogic.h"

namespace {

// One recorded canvas call, with the call's arguments stored in these fields; FillBlack stores its
// right and bottom edges in W and H, not a width and height.
struct SDraw {
    std::string What;
    int Id = 0, X = 0, Y = 0, W = 0, H = 0;
};

// Logs every call the logic makes on its canvas, in order, in Draws; list rows, window moves, link
// indexes and capture, release and start-button counts are kept apart so each test can check them
// directly.
class CRecordingCanvas : public IServerListCanvas {
public:
    void DrawSkin() override { Draws.push_back({"skin"}); }
    void DrawBitmap(int id, int x, int y) override { Draws.push_back({"bitmap", id, x, y}); }
    void DrawBitmapPart(int id, int x, int y, int w, int h) override { Draws.push_back({"part", id, x, y, w, h}); }
    void FillBlack(int l, int t, int r, int b) override { Draws.push_back({"black", 0, l, t, r, b}); }
    // The group name is folded into What, so a tab text is matched only by its full name, and X
    // holds the left edge.
    void DrawTabText(int left, const std::string& name) override { Draws.push_back({"tabtext:" + name, 0, left}); }
    void DrawListImage(const std::vector<SListRow>& rows) override {
        Lists.push_back(rows);
        Draws.push_back({"list"});
    }
    void DrawProgressBars() override { Draws.push_back({"bars"}); }
    void MoveWindowBy(int dx, int dy) override { Moves.push_back({dx, dy}); }
    void CaptureMouse() override { ++Captures; }
    void ReleaseMouse() override { ++Releases; }
    void OpenLink(int index) override { Links.push_back(index); }
    void UpdateStartButton() override { ++StartButtonUpdates; }

    // Collects the left edges of the bitmaps with ids 208 and 209 in draw order; the tests read
    // these as the tab positions.
    std::vector<int> TabLefts() const {
        std::vector<int> lefts;
        for (const auto& d : Draws)
            if (d.What == "bitmap" && (d.Id == 208 || d.Id == 209)) lefts.push_back(d.X);
        return lefts;
    }
    int Count(const std::string& what, int id = -1) const {
        int n = 0;
        // The comparison adds 0 or 1; an id below zero matches any id.
        for (const auto& d : Draws) n += d.What == what && (id < 0 || d.Id == id);
        return n;
    }

    std::vector<SDraw> Draws;
    std::vector<std::vector<SListRow>> Lists;
    std::vector<std::pair<int, int>> Moves;
    std::vector<int> Links;
    int Captures = 0, Releases = 0, StartButtonUpdates = 0;
};

// Every group gets the same number of servers, named S0, S1, and so on; ManyGroups is set from
// five groups up, the count at which the tab test expects group arrows and only three tabs.
LauncherConfig MakeConfig(int groups, int serversPerGroup) {
    LauncherConfig config;
    for (int g = 0; g < groups; ++g) {
        ServerGroup group;
        group.Name = "G" + std::to_string(g);
        for (int s = 0; s < serversPerGroup; ++s) {
            ServerEntry entry;
            entry.Name = "S" + std::to_string(s);
            group.Servers.push_back(entry);
        }
        config.Groups.push_back(group);
    }
    config.ManyGroups = groups > 4;
    return config;
}

class ServerListLogicTest : public ::testing::Test {
protected:
    // Builds a fresh logic over the fixture's config and runs the metrics, thumb and full draw in
    // the order the window would, then clears Draws and Lists so each test sees only its own
    // draws; moves, links and the counters are not cleared.
    void Load(int groups, int servers) {
        config = MakeConfig(groups, servers);
        // The tests change config after this line and expect the logic to see it; logic is
        // declared after canvas and config, so it is destroyed before them.
        logic = std::make_unique<CServerListLogic>(canvas, config);
        logic->UpdateScrollMetrics();
        logic->UpdateThumbPosition();
        logic->DrawScrollThumb();
        logic->DrawServerList(false);
        canvas.Draws.clear();
        canvas.Lists.clear();
    }

    CRecordingCanvas canvas;
    LauncherConfig config;
    std::unique_ptr<CServerListLogic> logic;
};

// Tabs are 46 px apart with the last at 282, so four groups give 144, 190, 236 and 282; from five
// groups on, the arrows take the fourth place and only three tabs are drawn.
TEST_F(ServerListLogicTest, TabsEndFlushAtTheRightAndGiveWayToTheGroupArrows) {
    struct Case {
        int groups;
        std::vector<int> lefts;
        bool arrows;
    };
    for (const Case& c :
         {Case{1, {282}, false}, Case{2, {236, 282}, false}, Case{3, {190, 236, 282}, false},
          Case{4, {144, 190, 236, 282}, false}, Case{5, {144, 190, 236}, true}, Case{9, {144, 190, 236}, true}}) {
        SCOPED_TRACE(c.groups);
        Load(c.groups, 3);
        logic->DrawServerList(false);
        EXPECT_EQ(canvas.TabLefts(), c.lefts);
        EXPECT_EQ(canvas.Count("bitmap", 238), c.arrows ? 1 : 0);
        EXPECT_EQ(canvas.Count("bitmap", 237), c.arrows ? 1 : 0);
        EXPECT_EQ(canvas.Draws.front().Id, 208) << "group 0 is chosen and drawn first";
    }
}

TEST_F(ServerListLogicTest, ListOnlyDrawsNoTabs) {
    Load(3, 3);
    logic->DrawServerList(true);
    EXPECT_TRUE(canvas.TabLefts().empty());
    EXPECT_EQ(canvas.Count("list"), 1);
}

// Six rows are visible, so MaxScroll is the server count less six, and never below zero: 10
// servers give 4. The thumb cases fit 69 less 4 per hidden row, floored at 20: 10 servers give 69
// - 16 = 53, and 19 servers would give 17, which becomes 20.
TEST_F(ServerListLogicTest, ScrollMetricsFollowTheServerCount) {
    struct Case {
        int servers, maxScroll, thumbLength;
        bool active;
    };
    for (const Case& c : {Case{0, 0, 69, false}, Case{6, 0, 69, false}, Case{7, 1, 65, true}, Case{10, 4, 53, true},
                          Case{19, 13, 20, true}, Case{200, 194, 20, true}}) {
        SCOPED_TRACE(c.servers);
        Load(1, c.servers);
        EXPECT_EQ(logic->MaxScroll(), c.maxScroll);
        EXPECT_EQ(logic->ThumbLength(), c.thumbLength);
        EXPECT_EQ(logic->ScrollActive(), c.active);
        EXPECT_EQ(logic->UpEnabled(), c.active);
        EXPECT_EQ(logic->DownEnabled(), c.active);
        EXPECT_EQ(logic->ThumbTop(), 359);
    }
}

// With no scrolling the thumb fills the whole 69 px track from 359 to 428. After one black fill of
// the track it is drawn as a 5 px top at 359, a 56 px middle at 364 and a bottom at 420, and 5 +
// 56 + 8 = 69.
TEST_F(ServerListLogicTest, ThumbIsDrawnInThreePiecesAfterClearingTheTrack) {
    Load(1, 6);
    logic->DrawScrollThumb();
    ASSERT_EQ(canvas.Draws.size(), 4u);
    EXPECT_EQ(canvas.Draws[0].What, "black");
    EXPECT_EQ(canvas.Draws[0].X, 316);
    EXPECT_EQ(canvas.Draws[0].Y, 359);
    EXPECT_EQ(canvas.Draws[0].W, 327);
    EXPECT_EQ(canvas.Draws[0].H, 428);
    EXPECT_EQ(canvas.Draws[1].Id, 236);
    EXPECT_EQ(canvas.Draws[1].Y, 359);
    EXPECT_EQ(canvas.Draws[2].Id, 235);
    EXPECT_EQ(canvas.Draws[2].Y, 364);
    EXPECT_EQ(canvas.Draws[2].H, 56);
    EXPECT_EQ(canvas.Draws[3].Id, 234);
    EXPECT_EQ(canvas.Draws[3].Y, 359 + 69 - 8);
}

// The thumb travels 69 - 20 = 49 px over 13 rows, so row 13 puts it at 359 + 49 = 408.
TEST_F(ServerListLogicTest, ThumbPositionFollowsTheFirstRow) {
    Load(1, 19);  // MaxScroll 13, ThumbLength 20
    config.FirstVisibleServer = 13;
    logic->UpdateThumbPosition();
    EXPECT_EQ(logic->ThumbTop(), 359 + 49);
    config.FirstVisibleServer = 5;
    logic->UpdateThumbPosition();
    EXPECT_EQ(logic->ThumbTop(), 359 + 18);  // trunc(5 * 49 / 13) = 18
}

// The page step is a quarter of MaxScroll, truncated, but at least 2. For 19 servers 13 / 4 gives
// 3; for 11 servers 5 / 4 gives 1, so the step is 2; for 60 servers 54 / 4 gives 13. Paging back
// from the step clamps at 0.
TEST_F(ServerListLogicTest, TrackClicksPageByAQuarterButAtLeastTwoRows) {
    struct Case {
        int servers, step;
    };
    for (const Case& c : {Case{19, 3}, Case{11, 2}, Case{60, 13}}) {
        SCOPED_TRACE(c.servers);
        Load(1, c.servers);
        logic->OnLeftButtonDown(320, 420);  // below the thumb
        EXPECT_EQ(config.FirstVisibleServer, c.step);
        EXPECT_EQ(config.LastDrawnFirstServer, c.step);
        logic->OnLeftButtonUp();
        logic->OnLeftButtonDown(320, 362);  // above the moved thumb
        EXPECT_EQ(config.FirstVisibleServer, 0);
        logic->OnLeftButtonUp();
    }
    // Paging is clamped at MaxScroll, so 11 servers step 2, 4, then 5 and stay at 5.
    Load(1, 11);  // MaxScroll 5: two steps of 2, then the end
    for (int expected : {2, 4, 5, 5}) {
        logic->OnLeftButtonDown(320, 426);
        logic->OnLeftButtonUp();
        EXPECT_EQ(config.FirstVisibleServer, expected);
    }
}

// Each 120 of wheel distance moves one row, with a positive distance moving toward the top: 240
// moves two rows, and 100 moves none. The result is clamped to 0..MaxScroll, so 1200 from 5 gives
// 0. The list is redrawn only when the first row changes.
TEST_F(ServerListLogicTest, WheelStepsUseTheSinglePrecisionFactor) {
    struct Case {
        int start;
        int16_t distance;
        int expected;
    };
    for (const Case& c : {Case{5, 120, 4}, Case{5, -120, 6}, Case{5, 240, 3}, Case{5, 100, 5}, Case{5, -100, 5},
                          Case{0, 120, 0}, Case{13, -360, 13}, Case{5, 1200, 0}}) {
        SCOPED_TRACE(c.distance);
        Load(1, 19);
        config.FirstVisibleServer = config.LastDrawnFirstServer = c.start;
        logic->OnMouseWheel(c.distance, 100, 400);
        EXPECT_EQ(config.FirstVisibleServer, c.expected);
        EXPECT_EQ(config.LastDrawnFirstServer, c.expected);
        EXPECT_EQ(canvas.Count("list"), c.start == c.expected ? 0 : 1);
    }
}

TEST_F(ServerListLogicTest, WheelOutsideItsAreaOrWithoutScrollingChangesNothing) {
    Load(1, 19);
    config.FirstVisibleServer = config.LastDrawnFirstServer = 5;
    // Each point lies just outside one edge of the wheel area, or far to its right.
    for (auto [x, y] : {std::pair{30, 400}, {331, 400}, {100, 302}, {100, 452}, {500, 400}})
        logic->OnMouseWheel(120, x, y);
    EXPECT_EQ(config.FirstVisibleServer, 5);
    // Without scrolling, the wheel draws nothing at all.
    Load(1, 6);
    logic->OnMouseWheel(-120, 100, 400);
    EXPECT_EQ(config.FirstVisibleServer, 0);
    EXPECT_TRUE(canvas.Draws.empty());
}

// Rows are 16 px tall, and the pixel shared by two rows goes to the upper one: y 364 is still row
// 0, and y 444 (348 + 16 * 6) is still row 5.
TEST_F(ServerListLogicTest, BorderPixelOfTwoRowsBelongsToTheUpperRow) {
    Load(1, 10);
    logic->OnMouseMove(100, 364, false);
    EXPECT_EQ(logic->HoverServer(), 0);
    EXPECT_TRUE(logic->HandCursor());
    logic->OnMouseMove(100, 365, false);
    EXPECT_EQ(logic->HoverServer(), 1);
    logic->OnLeftButtonDown(301, 348 + 16 * 5 + 16);
    EXPECT_EQ(config.SelectedServer, 5u);
    logic->OnMouseMove(44, 350, false);
    EXPECT_FALSE(logic->HandCursor());
}

// Moving within the same row redraws only the list, and only once; the tabs are not drawn again.
TEST_F(ServerListLogicTest, HoverRedrawsOnlyTheRowsAndOnlyOnChange) {
    Load(2, 10);
    logic->OnMouseMove(100, 370, false);
    logic->OnMouseMove(110, 372, false);
    EXPECT_EQ(canvas.Count("list"), 1);
    EXPECT_TRUE(canvas.TabLefts().empty());
    // Leaving the list keeps the grey row until another row is hovered.
    logic->OnMouseMove(500, 100, false);
    EXPECT_EQ(logic->HoverServer(), 1);
    auto rows = logic->VisibleRows();
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].Colour, listgeometry::kChosenRow);
    EXPECT_EQ(rows[1].Colour, listgeometry::kHoverRow);
    EXPECT_EQ(rows[2].Colour, listgeometry::kOtherRow);
    // The chosen row stays white under the pointer.
    logic->OnMouseMove(100, 350, false);
    EXPECT_EQ(logic->VisibleRows()[0].Colour, listgeometry::kChosenRow);
}

// The rows are the six servers from FirstVisibleServer on: S4 to S9. A SelectedGroup past the last
// group gives no rows rather than an error.
TEST_F(ServerListLogicTest, RowsShowTheVisibleSliceOfTheChosenGroup) {
    Load(1, 10);
    config.FirstVisibleServer = 4;
    auto rows = logic->VisibleRows();
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows.front().Name, "S4");
    EXPECT_EQ(rows.back().Name, "S9");
    config.SelectedGroup = 3;  // no such group: an empty list
    EXPECT_TRUE(logic->VisibleRows().empty());
}

// The two ping constants give an empty text and the no-answer mark; times from 0 to 999 are shown
// in ms, and anything from 1000 up, even the largest 32-bit value, shows 999+ ms.
TEST(LatencyText, ShowsEachKindOfEchoTime) {
    const std::pair<int64_t, const char*> cases[] = {
        {kPingNotMeasured, ""}, {kPingNoAnswer, "\u00D7"}, {0, "0 ms"}, {23, "23 ms"}, {999, "999 ms"},
        {1000, "999+ ms"},      {4294967295, "999+ ms"},
    };
    for (auto [time, shown] : cases) EXPECT_EQ(LatencyText(time), shown) << time;
}

// Server 7 lies beyond the six visible rows, so its time reaches no drawn row; server 0 was never
// measured and shows an empty time.
TEST_F(ServerListLogicTest, RowsCarryTheirServersEchoTimes) {
    Load(1, 8);
    config.Groups[0].Servers[1].PingTime = 23;
    config.Groups[0].Servers[2].PingTime = kPingNoAnswer;
    config.Groups[0].Servers[7].PingTime = 5;
    logic->DrawServerList(true);
    ASSERT_EQ(canvas.Lists.size(), 1u);
    const std::vector<SListRow>& rows = canvas.Lists[0];
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].Latency, "");
    EXPECT_EQ(rows[1].Latency, "23 ms");
    EXPECT_EQ(rows[2].Latency, "\u00D7");
    EXPECT_EQ(rows[1].Colour, listgeometry::kOtherRow) << "the time takes the row's colour";
}

// Clicking the tab of the group already chosen still resets the server and scroll to 0, puts the
// thumb back at 359 and updates the start button once. The pixel at x 236 and y 333 still belongs
// to group 0's tab.
TEST_F(ServerListLogicTest, ClickOnTheChosenTabStillResetsServerAndScroll) {
    Load(2, 19);
    config.SelectedGroup = 1;
    config.SelectedServer = 9;
    config.FirstVisibleServer = config.LastDrawnFirstServer = 7;
    logic->UpdateThumbPosition();
    logic->OnLeftButtonDown(300, 320);  // tab of group 1 at 282
    EXPECT_EQ(config.SelectedGroup, 1u);
    EXPECT_EQ(config.SelectedServer, 0u);
    EXPECT_EQ(config.FirstVisibleServer, 0);
    EXPECT_EQ(logic->ThumbTop(), 359);
    EXPECT_FALSE(logic->Dragging());
    EXPECT_EQ(canvas.StartButtonUpdates, 1);
    logic->OnLeftButtonDown(236, 333);  // tab of group 0, corner pixel
    EXPECT_EQ(config.SelectedGroup, 0u);
}

// The next arrow advances only while FirstVisibleGroup + 3 is below the group count; at 2 with
// five groups it does nothing and draws nothing. The previous arrow at 0 stays at 0 but still
// redraws the tabs. Arrow clicks never start a window drag.
TEST_F(ServerListLogicTest, GroupArrowsMoveTheTabsAndCountAsHandled) {
    Load(5, 2);
    config.FirstVisibleGroup = 2;
    logic->OnLeftButtonDown(315, 320);  // next: 2 + 3 is not below 5
    EXPECT_EQ(config.FirstVisibleGroup, 2);
    EXPECT_TRUE(canvas.TabLefts().empty());
    EXPECT_FALSE(logic->Dragging());
    logic->OnLeftButtonUp();
    config.FirstVisibleGroup = 0;
    logic->OnLeftButtonDown(295, 320);  // previous at 0: redraws, stays 0
    EXPECT_EQ(config.FirstVisibleGroup, 0);
    EXPECT_EQ(canvas.TabLefts(), (std::vector<int>{144, 190, 236}));
    EXPECT_FALSE(logic->Dragging());
    canvas.Draws.clear();
    logic->OnLeftButtonDown(315, 320);
    EXPECT_EQ(config.FirstVisibleGroup, 1);
    logic->DrawServerList(false);
    ASSERT_FALSE(canvas.Draws.empty());
    EXPECT_EQ(canvas.Draws.front().Id, 209) << "group 0 is no longer shown";
}

// A click at y 450 below the list selects nothing and neither captures nor drags. A click on the
// bare skin captures the mouse, and moves with the button down shift the window by the pointer's
// delta: (610, 35) from (600, 40) is (10, -5). Moves made without the button, or after it is
// released, do not move the window.
TEST_F(ServerListLogicTest, NoDragStripAndBareSkinDecideTheWindowDrag) {
    Load(1, 3);
    logic->OnLeftButtonDown(100, 450);
    EXPECT_FALSE(logic->Dragging());
    EXPECT_EQ(config.SelectedServer, 0u);
    EXPECT_EQ(canvas.Captures, 0);
    logic->OnLeftButtonUp();

    logic->OnLeftButtonDown(600, 40);
    EXPECT_TRUE(logic->Dragging());
    EXPECT_EQ(canvas.Captures, 1);
    logic->OnMouseMove(610, 35, true);
    logic->OnMouseMove(600, 40, false);  // button no longer down: no move
    logic->OnLeftButtonUp();
    logic->OnMouseMove(700, 70, true);
    EXPECT_EQ(canvas.Moves, (std::vector<std::pair<int, int>>{{10, -5}}));
    EXPECT_FALSE(logic->Dragging());
    EXPECT_EQ(canvas.Releases, 2);
}

// The scroll column takes the click even when the list cannot scroll, and the click at (600, 325)
// opens link 2 rather than starting a drag.
TEST_F(ServerListLogicTest, ScrollColumnAndLinkAreaNeverStartADrag) {
    Load(1, 3);  // not scrolling: the column still counts as handled
    logic->OnLeftButtonDown(320, 400);
    EXPECT_FALSE(logic->Dragging());
    logic->OnLeftButtonDown(600, 325);
    EXPECT_FALSE(logic->Dragging());
    EXPECT_EQ(canvas.Links, std::vector<int>{2});
}

// Hovering the up arrow draws its hover bitmap once, and a second move that keeps the state draws
// nothing. Each down click scrolls one row, up to MaxScroll 2. The up arrow has already scrolled
// before its button is released.
TEST_F(ServerListLogicTest, ArrowsScrollOneRowAndShowTheirStates) {
    Load(1, 8);  // MaxScroll 2
    logic->EraseBackground();
    EXPECT_EQ(logic->UpDrawnState(), EArrowState::Normal);
    logic->OnMouseMove(320, 345, false);
    EXPECT_EQ(logic->UpDrawnState(), EArrowState::Hover);
    EXPECT_EQ(canvas.Count("bitmap", 211), 1);
    logic->OnMouseMove(321, 346, false);
    EXPECT_EQ(canvas.Count("bitmap", 211), 1) << "unchanged state is not redrawn";
    for (int expected : {1, 2, 2}) {
        logic->OnLeftButtonDown(320, 440);
        EXPECT_EQ(logic->DownDrawnState(), EArrowState::Pressed);
        logic->OnLeftButtonUp();
        EXPECT_EQ(config.FirstVisibleServer, expected);
    }
    EXPECT_EQ(logic->DownDrawnState(), EArrowState::Normal);
    logic->OnLeftButtonDown(320, 341);
    EXPECT_EQ(config.FirstVisibleServer, 1);
    logic->OnLeftButtonUp();

    // With six servers both arrows are drawn disabled, with bitmaps 212 and 215.
    Load(1, 6);
    logic->EraseBackground();
    EXPECT_EQ(logic->UpDrawnState(), EArrowState::Disabled);
    EXPECT_EQ(logic->DownDrawnState(), EArrowState::Disabled);
    EXPECT_EQ(canvas.Count("bitmap", 212), 1);
    EXPECT_EQ(canvas.Count("bitmap", 215), 1);
}

// With 19 servers the thumb spans 359 to 379, so a press at 365 grabs the thumb and not the
// window. A 25 px move puts its top at 384 and the row at 25 * 13 / 49 = 6.6, truncated to 6.
// Moving past the track clamps the thumb at 408 and the row at 13, and moves after release scroll
// nothing.
TEST_F(ServerListLogicTest, DraggingTheThumbScrollsTheList) {
    Load(1, 19);  // ThumbLength 20, track travel 49 for 13 rows
    logic->OnLeftButtonDown(320, 365);
    ASSERT_TRUE(logic->ThumbDragging());
    EXPECT_FALSE(logic->Dragging());
    logic->OnMouseMove(320, 390, true);
    EXPECT_EQ(logic->ThumbTop(), 384);
    EXPECT_EQ(config.FirstVisibleServer, 6);  // trunc(25 / 49 * 13)
    logic->OnMouseMove(320, 500, true);
    EXPECT_EQ(logic->ThumbTop(), 408);
    EXPECT_EQ(config.FirstVisibleServer, 13);
    logic->OnLeftButtonUp();
    logic->OnMouseMove(320, 300, true);
    EXPECT_EQ(config.FirstVisibleServer, 13);
}

// Erasing draws the skin first and the bars last, with the list and a single black track fill in
// between.
TEST_F(ServerListLogicTest, EraseDrawsInItsOrder) {
    Load(1, 3);
    logic->EraseBackground();
    ASSERT_GE(canvas.Draws.size(), 4u);
    EXPECT_EQ(canvas.Draws.front().What, "skin");
    EXPECT_EQ(canvas.Draws.back().What, "bars");
    EXPECT_EQ(canvas.Count("list"), 1);
    EXPECT_EQ(canvas.Count("black"), 1);
}

// With no groups, the list is still drawn, as an empty row set; a click or hover in it selects
// nothing, and HoverServer stays at -1.
TEST_F(ServerListLogicTest, EmptyConfigurationDrawsNothingButTheList) {
    Load(0, 0);
    logic->EraseBackground();
    EXPECT_TRUE(canvas.TabLefts().empty());
    ASSERT_EQ(canvas.Lists.size(), 1u);
    EXPECT_TRUE(canvas.Lists[0].empty());
    logic->OnLeftButtonDown(100, 350);
    logic->OnMouseMove(100, 350, false);
    EXPECT_EQ(config.SelectedServer, 0u);
    EXPECT_EQ(logic->HoverServer(), -1);
}

}  // namespace
