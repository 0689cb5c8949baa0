// The news pages in the live window on a real X server, loading pages that nginx
// serves on loopback: no scroll bars however large the page, no context menu, an
// empty or missing address still navigates, a link that asks for a new window goes
// to the desktop's browser, and a host that cannot be reached shows a quiet page.
#include <QApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QScreen>
#include <QWebEnginePage>
#include <cstdlib>
#include <filesystem>

#include "launcher/MyHtmlView.h"
#include "tests/support/NginxServer.h"
#include "tests/support/ScriptedHttpServer.h"
#include "tests/window/widgets/WindowFixture.h"

namespace windowtest {

// Stands in for the desktop's handler of web addresses and records what it is given.
class CUrlRecorder : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> Opened;
public slots:
    void Open(const QUrl& url) { Opened.push_back(url); }
};

namespace {

constexpr QRgb kPageColour = 0x00FF00;

class NewsPageTest : public CWindowTest {
protected:
    NewsPageTest() {
        m_bNewsPages = true;
        std::filesystem::create_directories(m_site.Path());
        // Far taller and wider than either rectangle, in one plain colour.
        testsupport::WriteFile(m_site / "blank-target.html",
                               "<!DOCTYPE html><html><body style=\"margin:0;background:#00ff00\">"
                               "<a href=\"/elsewhere.html\" target=\"_blank\" "
                               "style=\"display:block;width:100vw;height:100vh\"></a></body></html>");
        testsupport::WriteFile(m_site / "tall.html",
                               "<!DOCTYPE html><html><body style=\"margin:0;background:#00ff00\">"
                               "<div style=\"width:3000px;height:5000px\"></div><script>"
                               "document.addEventListener('contextmenu', function() { document.title = 'asked'; });"
                               "</script></body></html>");
    }

    CKestrunDlg& OpenWithLinks(const std::vector<std::string>& links) {
        UifContent content = MakeContent({2});
        content.Links = links;
        WriteConfig(content);
        return OpenWindow();
    }

    static bool WaitForLoad(CMyHtmlView* view) {
        return WaitFor([view] { return view->LoadFinished(); }, 20000);
    }

    // Runs a script in the page and waits for its result.
    static QVariant RunScript(CMyHtmlView* view, const QString& script) {
        QVariant result;
        bool done = false;
        view->page()->runJavaScript(script, [&](const QVariant& value) {
            result = value;
            done = true;
        });
        WaitFor([&done] { return done; }, 10000);
        return result;
    }

    // The page has been drawn on the screen, not only loaded.
    static bool WaitForPageOnScreen(QWidget* view) {
        return WaitFor(
            [view] { return (OnScreen(view).pixel(view->width() / 2, view->height() / 2) & 0xFFFFFFu) == kPageColour; },
            20000);
    }

    // What the X server shows of a widget.
    static QImage OnScreen(QWidget* widget) {
        QPoint origin = widget->mapToGlobal(QPoint(0, 0));
        return widget->screen()
            ->grabWindow(0, origin.x(), origin.y(), widget->width(), widget->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    static int PixelsNotPageColoured(const QImage& image, const QRect& strip) {
        int count = 0;
        for (int y = strip.top(); y <= strip.bottom(); ++y)
            for (int x = strip.left(); x <= strip.right(); ++x) count += (image.pixel(x, y) & 0xFFFFFFu) != kPageColour;
        return count;
    }

    std::string Url(const std::string& page) const {
        return "http://127.0.0.1:" + std::to_string(m_server.Port()) + "/" + page;
    }

    testsupport::CTempFolder m_site;
    testsupport::CNginxServer m_server{m_site.Path()};
};

TEST_F(NewsPageTest, PagesSitInTheirRectanglesWithoutScrollBars) {
    CKestrunDlg& window = OpenWithLinks({Url("tall.html"), Url("tall.html")});
    CMyHtmlView* large = window.LargeNewsPage();
    CMyHtmlView* small = window.SmallNewsPage();
    ASSERT_TRUE(large && small);
    EXPECT_EQ(large->geometry(), QRect(8, 64, 648, 190));
    EXPECT_EQ(small->geometry(), QRect(376, 336, 263, 113));
    ASSERT_TRUE(WaitForPageOnScreen(large));
    ASSERT_TRUE(WaitForPageOnScreen(small));
    QTest::qWait(1500);
    for (CMyHtmlView* view : {large, small}) {
        // The page's layout keeps no room for bars.
        QVariant room;
        view->page()->runJavaScript(
            "(window.innerWidth - document.documentElement.clientWidth) + (window.innerHeight - "
            "document.documentElement.clientHeight)",
            [&room](const QVariant& result) { room = result; });
        ASSERT_TRUE(WaitFor([&room] { return room.isValid(); }));
        EXPECT_EQ(room.toInt(), 0);
        QImage shown = OnScreen(view);
        const int w = shown.width(), h = shown.height();
        // Where scroll bars would be: the right edge and the bottom edge.
        EXPECT_EQ(PixelsNotPageColoured(shown, QRect(w - 20, 0, 20, h)), 0) << "right edge of " << w << "x" << h;
        EXPECT_EQ(PixelsNotPageColoured(shown, QRect(0, h - 20, w, 20)), 0) << "bottom edge of " << w << "x" << h;
    }
}

TEST_F(NewsPageTest, ARightClickInAPageOpensNoMenu) {
    CKestrunDlg& window = OpenWithLinks({Url("tall.html"), Url("tall.html")});
    CMyHtmlView* large = window.LargeNewsPage();
    ASSERT_TRUE(large);
    ASSERT_TRUE(WaitForPageOnScreen(large));
    // Real clicks of the X server's pointer, as the player's, until the page has
    // seen one: the page's own handler names it in the title.
    QPoint at = large->mapToGlobal(QPoint(200, 100));
    std::string click = "xdotool mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " click 3";
    bool seen = false;
    for (int attempt = 0; attempt < 10 && !seen; ++attempt) {
        ASSERT_EQ(std::system(click.c_str()), 0);
        seen = WaitFor([large] { return large->title() == QLatin1String("asked"); }, 1000);
    }
    ASSERT_TRUE(seen) << "the right click reached the page";
    QTest::qWait(500);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QMenu*>(top) && top->isVisible()) << "a menu is shown";
}

TEST_F(NewsPageTest, AnEmptyOrMissingAddressStillNavigates) {
    CKestrunDlg& window = OpenWithLinks({Url("tall.html"), ""});
    ASSERT_TRUE(WaitForLoad(window.SmallNewsPage()));
    EXPECT_EQ(window.SmallNewsPage()->url(), QUrl("about:blank"));
    ASSERT_TRUE(WaitForLoad(window.LargeNewsPage()));
    EXPECT_EQ(window.LargeNewsPage()->url(), QUrl(QString::fromStdString(Url("tall.html"))));
    m_pWindow.reset();

    // A file with no links at all: both pages are there, blank.
    CKestrunDlg& bare = OpenWithLinks({});
    for (CMyHtmlView* view : {bare.LargeNewsPage(), bare.SmallNewsPage()}) {
        ASSERT_TRUE(view);
        ASSERT_TRUE(WaitForLoad(view));
        EXPECT_EQ(view->url(), QUrl("about:blank"));
    }
}

TEST_F(NewsPageTest, ALinkForANewWindowOpensInTheDesktopsBrowser) {
    CUrlRecorder desktop;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &desktop, "Open");
    CKestrunDlg& window = OpenWithLinks({Url("blank-target.html"), Url("tall.html")});
    CMyHtmlView* large = window.LargeNewsPage();
    ASSERT_TRUE(large);
    ASSERT_TRUE(WaitForPageOnScreen(large));
    // A real click of the X server's pointer on the link, which fills the page.
    QPoint at = large->mapToGlobal(QPoint(300, 90));
    std::string click = "xdotool mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " click 1";
    for (int attempt = 0; attempt < 10 && desktop.Opened.empty(); ++attempt) {
        ASSERT_EQ(std::system(click.c_str()), 0);
        WaitFor([&desktop] { return !desktop.Opened.empty(); }, 1000);
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    ASSERT_EQ(desktop.Opened.size(), 1u);
    EXPECT_EQ(desktop.Opened[0], QUrl(QString::fromStdString(Url("elsewhere.html"))));
    EXPECT_EQ(large->url(), QUrl(QString::fromStdString(Url("blank-target.html")))) << "the news page stays";
}

TEST_F(NewsPageTest, AnUnreachableHostShowsAQuietPageInTheSkinsColours) {
    std::string dead = "http://127.0.0.1:" + std::to_string(testsupport::CScriptedHttpServer::UnusedPort());
    CKestrunDlg& window = OpenWithLinks({dead + "/large.html", dead + "/small.html"});
    for (CMyHtmlView* view : {window.LargeNewsPage(), window.SmallNewsPage()}) {
        ASSERT_TRUE(view);
        ASSERT_TRUE(WaitFor([view] { return view->ShowsUnavailablePage(); }, 20000));
        ASSERT_TRUE(WaitFor(
            [view] {
                return RunScript(view, "document.body ? document.body.innerText : ''").toString() ==
                       QString::fromUtf8(CMyHtmlView::kUnavailableText);
            },
            20000));
        // The page's background is the skin's own colour beneath the page.
        const QRect area = view->geometry();
        const QRgb skin = window.Face().pixel(area.center()) & 0xFFFFFFu;
        ASSERT_TRUE(WaitFor([&] { return (OnScreen(view).pixel(3, 3) & 0xFFFFFFu) == skin; }, 10000))
            << std::hex << (OnScreen(view).pixel(3, 3) & 0xFFFFFFu) << " instead of " << skin;
        QImage shown = OnScreen(view);
        int background = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) background += (shown.pixel(x, y) & 0xFFFFFFu) == skin;
        EXPECT_GT(background, shown.width() * shown.height() * 9 / 10) << "a quiet page, not the engine's error page";
    }
}

}  // namespace
}  // namespace windowtest

#include "NewsPageTest.moc"
