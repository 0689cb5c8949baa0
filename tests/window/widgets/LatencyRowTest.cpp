// Echo times in the server list, from a scripted probe that measures one server
// each time the test lets it: each row shows its server's time right-aligned in
// the row's colour once measured, and the list is drawn again when a measurement
// arrives and not otherwise.
#include <condition_variable>
#include <map>
#include <mutex>

#include "tests/window/widgets/TextInk.h"
#include "tests/window/widgets/WindowFixture.h"

namespace windowtest {
namespace {

class LatencyRowTest : public CWindowTest {
protected:
    LatencyRowTest() {
        m_bLatencyProbe = true;
        m_echo = [this](const std::string& host, std::atomic<int64_t>& result) {
            std::unique_lock lock(m_mutex);
            m_gate.wait(lock, [this] { return m_allowed > m_taken; });
            ++m_taken;
            // A host the script does not know is one that cannot be measured.
            if (auto it = m_script.find(host); it != m_script.end()) result = it->second;
        };
    }

    ~LatencyRowTest() override {
        Allow(1000);
        m_pWindow.reset();
        WaitFor([] { return !CKestrunDlg::LatencyProbeRunning(); }, 10000);
    }

    void Allow(int measurements) {
        std::lock_guard lock(m_mutex);
        m_allowed += measurements;
        m_gate.notify_all();
    }

    bool ListIsBlank() const {
        using namespace listgeometry;
        return CountColour(m_pWindow->Face(), QRect(kListX, kListY, kListWidth, kListHeight), 0) ==
               kListWidth * kListHeight;
    }

    // The time column of visible row r: its pixels equal `time` drawn alone,
    // right-aligned in the row's text box in `colour`.
    void ExpectTimeShown(int r, const char* time, QRgb colour) {
        using namespace listgeometry;
        const QRect row(kListX + kRowTextLeft, kListY + kRowTextTop + kRowHeight * r, kRowTextRight - kRowTextLeft,
                        kRowHeight);
        const QRect column(row.right() - 47, row.top(), 48, row.height());
        const QString text = QString::fromUtf8(time);
        SInk ink = ReferenceInk(text, row.size(), Qt::AlignRight | Qt::AlignTop, colour);
        EXPECT_EQ(ink.Outside, 0) << time;
        EXPECT_EQ(CountColour(m_pWindow->Face(), column, colour), ink.Inside) << "row " << r << ": " << time;
        // Right-aligned: the last pixel column of the box holds a glyph's ink when the
        // text ends in a glyph that reaches its advance; at least it lies in the last 6.
        int rightmost = -1;
        for (int x = column.left(); x <= column.right(); ++x)
            for (int y = column.top(); y <= column.bottom(); ++y)
                if ((m_pWindow->Face().pixel(x, y) & 0xFFFFFFu) == colour) rightmost = x;
        if (ink.Inside > 0) {
            EXPECT_GE(rightmost, row.right() - 6) << "row " << r << " is right-aligned";
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_gate;
    int m_allowed = 0;
    int m_taken = 0;
    std::map<std::string, int64_t> m_script = {
        {"10.0.0.1", 23}, {"10.0.0.2", 1500}, {"10.0.0.3", kPingNoAnswer}, {"10.0.0.5", 0}};
};

constexpr QRgb kChosen = 0xFFFFFF, kOther = 0x828078;

TEST_F(LatencyRowTest, EachRowShowsItsLastEchoTimeOnceMeasured) {
    UifContent content = MakeContent({5});
    for (int s = 0; s < 5; ++s) content.Groups[0].Servers[s].GameAddress = "10.0.0." + std::to_string(s + 1);
    // A long name gives way to the time column.
    content.Groups[0].Servers[1].Name = testsupport::Gbk(std::string(40, 'W') + "服务器");
    WriteConfig(content);
    CKestrunDlg& window = OpenWindow();
    ASSERT_TRUE(WaitFor([&] { return !ListIsBlank(); }));
    for (int r = 0; r < 5; ++r) ExpectTimeShown(r, "", r == 0 ? kChosen : kOther);

    struct SStep {
        int Row;
        const char* Shown;
        bool Redrawn;
    };
    const SStep steps[] = {
        {0, "23 ms", true},  {1, "999+ ms", true},
        {2, "\u00D7", true}, {3, "", false},  // not measured: nothing to show, nothing drawn
        {4, "0 ms", true},
    };
    for (const SStep& step : steps) {
        SCOPED_TRACE(step.Row);
        // Blank the list: only a redraw brings the rows back.
        window.FillBlack(24, 337, 313, 451);
        QTest::qWait(300);
        EXPECT_TRUE(ListIsBlank()) << "nothing redraws the list while no measurement arrives";
        Allow(1);
        ASSERT_TRUE(WaitFor([&] { return m_taken > step.Row; }));
        if (step.Redrawn) {
            ASSERT_TRUE(WaitFor([&] { return !ListIsBlank(); }));
            for (int r = 0; r <= step.Row; ++r) {
                const char* shown = steps[r].Shown;
                ExpectTimeShown(r, shown, r == 0 ? kChosen : kOther);
            }
        } else {
            QTest::qWait(300);
            EXPECT_TRUE(ListIsBlank()) << "a server that could not be measured draws nothing";
        }
    }
    EXPECT_TRUE(WaitFor([] { return !CKestrunDlg::LatencyProbeRunning(); }));
}

}  // namespace
}  // namespace windowtest
